#!/usr/bin/env bash
# Builds the libFuzzer harnesses with clang (and AddressSanitizer) into build-fuzz/ and runs
# each for the given number of seconds (default 60), starting from tests/fuzz/corpus.
# Needs the Debian packages clang and libclang-rt-14-dev.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DLV_FUZZ=ON -DLV_SANITIZE=ON -DBUILD_TESTING=OFF >/dev/null
harnesses=(reply mixer names feed versionlist settings)
cmake --build "$root/build-fuzz" -j2 $(printf -- '--target fuzz_%s ' "${harnesses[@]}")
export ASAN_OPTIONS="detect_leaks=0"
for h in "${harnesses[@]}"; do
    work="$root/build-fuzz/corpus-$h"
    mkdir -p "$work"
    echo "== fuzz_$h, $seconds s"
    "$root/build-fuzz/tests/fuzz/fuzz_$h" -max_total_time="$seconds" -max_len=65536 \
        -print_final_stats=1 "$work" "$root/tests/fuzz/corpus/$h" 2>&1 |
        grep -E "stat::number_of_executed_units|stat::peak_rss|ERROR|SUMMARY" || true
done
