#!/usr/bin/env bash
# Configures and builds everything into build/; under CI, warnings are errors.
set -euo pipefail
cd "$(dirname "$0")/.."
extra=()
if [ "${CI:-}" = "true" ]; then extra+=(-DLV_WARNINGS_AS_ERRORS=ON); else extra+=(-DLV_WARNINGS_AS_ERRORS=OFF); fi
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo "${extra[@]}" >/dev/null
cmake --build build -j2
