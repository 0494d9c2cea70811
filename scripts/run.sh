#!/usr/bin/env bash
# Installs what is missing, builds, and starts LumoraVexa in run/. With no device address
# stored there, the bundled device simulator is started on 127.0.0.1 with its demo school week
# (plans, tasks and a few chimes, and the school calendar 校历.txt) and used as the device,
# together with the gift relay simulator (one gift a second once the feed is connected) and four
# more demo devices listed in the fleet view.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh" LumoraVexa Kelvane lumora-devicesim lumora-giftrelay
mkdir -p "$root/run"
cd "$root/run"
if ! grep -qs '^IPV4=' ip_sv.ini; then
    printf '[Settings]\nIPV4=127.0.0.1\n' >>ip_sv.ini
fi
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
if grep -qs '^IPV4=127.0.0.1$' ip_sv.ini; then
    "$root/build/tools/lumora-devicesim" --address 127.0.0.1 --demo --storage "$root/run/device-files" &
    pids+=($!)
    "$root/build/tools/lumora-giftrelay" --address 127.0.0.1 --rate 1 </dev/null &
    pids+=($!)
    # Four more demo devices for the fleet view ("设备列表" on the settings page).
    "$root/build/tools/lumora-devicesim" --addresses 127.0.1.1-127.0.1.4 --demo \
        --storage "$root/run/fleet-files" &
    pids+=($!)
    # The school calendar the plan page's "校历" opens, dated from this week as the demo is.
    [ -e 校历.txt ] || bash "$root/scripts/demo-calendar.sh" >校历.txt
    if [ ! -e fleet.txt ]; then
        printf '127.0.0.1\n127.0.1.1\n127.0.1.2\n127.0.1.3\n127.0.1.4\n' >fleet.txt
    fi
    sleep 0.5
fi
"$root/build/LumoraVexa"
