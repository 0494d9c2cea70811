#!/bin/sh
# Runs promtool with the arguments given. Without it the test is skipped (77), except under
# CI, where a missing promtool fails it.
if ! command -v promtool >/dev/null 2>&1; then
    echo "promtool is not installed (scripts/deps.sh installs it)"
    [ "${CI:-}" = true ] && exit 1
    exit 77
fi
exec promtool "$@"
