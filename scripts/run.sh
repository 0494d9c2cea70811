#!/usr/bin/env bash
# Installs what is missing, builds, and starts LumoraVexa in run/. With no device address
# stored there, the bundled device simulator is started on 127.0.0.1 and used as the device.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bash "$root/scripts/deps.sh"
bash "$root/scripts/build.sh"
mkdir -p "$root/run"
cd "$root/run"
if ! grep -qs '^IPV4=' ip_sv.ini; then
    printf '[Settings]\nIPV4=127.0.0.1\n' >>ip_sv.ini
fi
sim_pid=""
if grep -qs '^IPV4=127.0.0.1$' ip_sv.ini; then
    "$root/build/tools/lumora-devicesim" --address 127.0.0.1 --storage "$root/run/device-files" &
    sim_pid=$!
    trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null' EXIT
    sleep 0.5
fi
"$root/build/LumoraVexa"
