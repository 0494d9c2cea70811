#!/usr/bin/env bash
# Builds everything and runs the whole test suite. Starts what the tests need: an X server
# (the main window holds Qt Quick views, which need OpenGL) when none is given, and a
# PulseAudio server with a test tone for the live broadcast.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${LV_BUILD_DIR:-$root/build}"
[ "${1:-}" = "--no-build" ] || bash "$root/scripts/build.sh"
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done' EXIT
if [ -z "${DISPLAY:-}" ]; then
    for n in $(seq 90 120); do
        [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
    done
    Xvfb ":$n" -screen 0 1920x1200x24 -nolisten tcp >/dev/null 2>&1 &
    pids+=($!)
    export DISPLAY=":$n"
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
fi
# A PulseAudio server with a 440 Hz test input ("tone.monitor") and a silent default input.
if ! pactl info >/dev/null 2>&1; then
    export HOME="${HOME:-/root}"
    export XDG_RUNTIME_DIR="${XDG_RUNTIME_DIR:-$(mktemp -d)}"
    mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
    pulseaudio -D --exit-idle-time=-1 -n -L module-native-protocol-unix \
        -L "module-null-sink sink_name=silence" -L "module-null-sink sink_name=tone" \
        -L "module-sine sink=tone frequency=440" >/dev/null 2>&1 || true
    for _ in $(seq 50); do pactl info >/dev/null 2>&1 && break; sleep 0.1; done
    pactl set-default-source silence.monitor || true
    parec -d tone.monitor --latency-msec=10 >/dev/null 2>&1 &
    pids+=($!)
    trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done; pulseaudio --kill 2>/dev/null || true' EXIT
fi
# Every debug category off, as on a user's machine that silences them: nothing a log statement
# evaluates may matter. A test that reads log lines turns its own category on. The sanitizer
# pass sets the rules empty, so the log formatting stays checked there.
export QT_LOGGING_RULES="${QT_LOGGING_RULES-*.debug=false}"
cd "$build"
# LV_CTEST_ARGS: further arguments for ctest, e.g. --rerun-failed.
ctest --output-on-failure -j2 --timeout 600 ${LV_CTEST_ARGS:-}
