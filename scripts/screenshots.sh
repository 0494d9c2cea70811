#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png: the main window's pages, the week view and a batch upload
# against the device simulator's demo week, under a private X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cmake --build "$root/build" --target lumora-screenshots -j2
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
printf '[Settings]\nIPV4=127.0.0.2\n' >ip_sv.ini
"$root/build/tools/lumora-devicesim" --address 127.0.0.2 --demo --storage "$work/device" >/dev/null &
sim=$!
sleep 1
# The batch: copies of the demo chimes under new names, one the device already has, one broken.
mkdir music
chimes=("$work"/device/*.mp3)
cp "${chimes[0]}" music/第二节上课.mp3
cp "${chimes[1]}" music/第二节下课.mp3
cp "${chimes[2]}" music/午休铃.mp3
cp "${chimes[0]}" music/上课铃.mp3
head -c 20000 /dev/zero >music/损坏的文件.mp3
xvfb-run -a -s "-screen 0 1600x1000x24" "$root/build/tools/lumora-screenshots" \
    "$root/docs/screenshots" "$work/music"
