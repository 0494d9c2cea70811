#!/usr/bin/env bash
# Builds everything with AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer into
# build-asan/ and runs the whole test suite there, with the same X and audio servers as
# scripts/test.sh.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cmake -S "$root" -B "$root/build-asan" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLV_SANITIZE=ON >/dev/null
cmake --build "$root/build-asan" -j2
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export LSAN_OPTIONS="suppressions=$root/scripts/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LV_BUILD_DIR="$root/build-asan"
# Every log line written, so the sanitizers see the log formatting too.
export QT_LOGGING_RULES=""
bash "$root/scripts/test.sh" --no-build && exit 0
# LeakSanitizer's stop-the-world tracer now and then crashes at exit ("Tracer caught signal"),
# after a test has passed; that is the sanitizer's own fault, not a finding. When every failure
# is such a crash, those tests run once more; any other failure stands.
temp="$LV_BUILD_DIR/Testing/Temporary"
failures=$(wc -l <"$temp/LastTestsFailed.log")
crashes=$(grep -c "Tracer caught signal" "$temp/LastTest.log" || true)
[ "$failures" -gt 0 ] && [ "$crashes" -eq "$failures" ] || exit 1
echo "LeakSanitizer's tracer crashed in $failures test(s); running them once more"
LV_CTEST_ARGS=--rerun-failed bash "$root/scripts/test.sh" --no-build
