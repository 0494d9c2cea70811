#!/usr/bin/env bash
# Regenerates docs/screenshots/*.png: the main window's pages, the week view, the school
# calendar's month view, a batch upload,
# the fleet view and a broadcast to several devices against the device simulator's demo week,
# under a private X server (and a PulseAudio server with a test tone when none runs).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/build.sh"
cmake --build "$root/build" --target lumora-screenshots -j2
work=$(mktemp -d)
pulse=""
watch=""
trap 'kill $sim $fleet $watch 2>/dev/null || true; [ -z "$pulse" ] || pulseaudio --kill || true; rm -rf "$work"' EXIT
cd "$work"
if ! pactl info >/dev/null 2>&1; then
    export XDG_RUNTIME_DIR="$work/runtime"
    mkdir -m 700 "$XDG_RUNTIME_DIR"
    pulseaudio -D --exit-idle-time=-1 -n -L module-native-protocol-unix \
        -L "module-null-sink sink_name=silence" -L "module-null-sink sink_name=tone" \
        -L "module-sine sink=tone frequency=440" >/dev/null 2>&1
    pulse=1
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-source silence.monitor # the default source is not offered
fi
printf '[Settings]\nIPV4=127.0.0.2\n' >ip_sv.ini
bash "$root/scripts/demo-calendar.sh" >校历.txt
"$root/build/tools/lumora-devicesim" --address 127.0.0.2 --demo --storage "$work/device" >/dev/null &
sim=$!
# The fleet view: the device above, five more, one of them with its clock 42 s fast, and an
# address nothing answers on. The broadcast goes to the first two and that address.
"$root/build/tools/lumora-devicesim" --addresses 127.0.3.1-127.0.3.5 --demo \
    --storage "$work/fleet" >/dev/null &
fleet=$!
printf '127.0.0.2\n127.0.3.1\n127.0.3.2\n127.0.3.3\n127.0.3.4\n127.0.3.5\n127.0.3.9\n' >fleet.txt
sleep 1
curl -s -o /dev/null -F "value=$(date -d '+42 seconds' '+%Y-%m-%d %H:%M:%S')" \
    http://127.0.3.4:12080/user/set_Time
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
# The fleet watch's status page over the same fleet, as a headless browser shows it.
"$root/build/lumoractl" --timeout 2 watch --hosts fleet.txt --listen 127.0.3.100:12081 \
    2>/dev/null &
watch=$!
sleep 3
sandbox=()
[ "$(id -u)" -ne 0 ] || sandbox=(--no-sandbox)
setsid chromium --headless "${sandbox[@]}" --disable-gpu --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/browser" --hide-scrollbars --window-size=900,330 \
    --screenshot="$root/docs/screenshots/watchpage.png" "http://127.0.3.100:12081/" \
    >/dev/null 2>&1 &
browser=$!
wait $browser || true
kill -- -$browser 2>/dev/null || true
