#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png: the main window's pages against the device simulator,
# under a private X server.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cmake --build "$root/build" --target lumora-screenshots -j2
work=$(mktemp -d)
trap 'kill $sim 2>/dev/null || true; rm -rf "$work"' EXIT
cd "$work"
printf '[Settings]\nIPV4=127.0.0.2\n' >ip_sv.ini
"$root/build/tools/lumora-devicesim" --address 127.0.0.2 >/dev/null &
sim=$!
sleep 0.5
xvfb-run -a -s "-screen 0 1600x1000x24" "$root/build/tools/lumora-screenshots" "$root/docs/screenshots"
