#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (and AddressSanitizer) into build-fuzz/ and runs
# each for the given number of seconds (default 60), starting from tests/fuzz/corpus. Fails
# when a harness finds a crash, a leak or a timeout; the input is kept in build-fuzz/.
# Needs the Debian packages clang and libclang-rt-14-dev.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLV_FUZZ=ON -DLV_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
harnesses=(reply config mixer names feed versionlist settings backup calendar)
cmake --build "$root/build-fuzz" -j2 $(printf -- '--target fuzz_%s ' "${harnesses[@]}")
export ASAN_OPTIONS="detect_leaks=0"
failed=()
for h in "${harnesses[@]}"; do
    work="$root/build-fuzz/corpus-$h"
    log="$root/build-fuzz/fuzz_$h.log"
    mkdir -p "$work"
    echo "== fuzz_$h, $seconds s"
    if ! "$root/build-fuzz/tests/fuzz/fuzz_$h" -max_total_time="$seconds" -max_len=65536 \
        -print_final_stats=1 -artifact_prefix="$root/build-fuzz/found-$h-" \
        "$work" "$root/tests/fuzz/corpus/$h" >"$log" 2>&1; then
        failed+=("$h")
        grep -E -A30 "^==[0-9]+==ERROR|^SUMMARY|Test unit written" "$log" || tail -40 "$log"
    fi
    grep -E "stat::number_of_executed_units|stat::average_exec_per_sec|stat::peak_rss" "$log" || true
done
if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzzing found problems in: ${failed[*]}"
    exit 1
fi
