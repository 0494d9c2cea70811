#!/usr/bin/env bash
# Renders the program's own icons and pictures from resources/svg into resources/.
# Needs librsvg2-bin and imagemagick; the rendered files are committed.
set -euo pipefail
cd "$(dirname "$0")/../resources"
for svg in svg/*.svg; do
    name=$(basename "$svg" .svg)
    case "$name" in
    lm) rsvg-convert -w 64 -h 64 "$svg" -o /tmp/lm-64.png
        rsvg-convert -w 32 -h 32 "$svg" -o /tmp/lm-32.png
        convert /tmp/lm-32.png /tmp/lm-64.png lm.ico ;;
    logo) rsvg-convert -w 128 -h 128 "$svg" | convert - -background '#113e2d' -flatten image/logo.jpg ;;
    deduzavuvovad|sample_avatar|gift_*) rsvg-convert "$svg" -o "image/$name.png" ;;
    *) rsvg-convert "$svg" -o "$name.png" ;;
    esac
done
