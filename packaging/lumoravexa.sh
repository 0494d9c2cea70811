#!/bin/sh
# Starts LumoraVexa in the user's own folder: it keeps its settings files and gift database in
# its working directory, which must be writable.
programs="$(dirname "$(readlink -f "$0")")/../lib/lumoravexa"
dir="${XDG_DATA_HOME:-$HOME/.local/share}/LumoraVexa"
mkdir -p "$dir" && cd "$dir" || exit 1
exec "$programs/LumoraVexa" "$@"
