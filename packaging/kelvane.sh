#!/bin/sh
# Starts the launcher in the user's LumoraVexa folder, where it may bring the program's files
# up to date; the installed program is linked there until an update replaces it.
programs="$(dirname "$(readlink -f "$0")")/../lib/lumoravexa"
dir="${XDG_DATA_HOME:-$HOME/.local/share}/LumoraVexa"
mkdir -p "$dir" && cd "$dir" || exit 1
[ -e LumoraVexa ] || ln -s "$programs/LumoraVexa" LumoraVexa
# The launcher learns where to look for updates from lm.ini, which the program writes at its
# first start; until then there is nothing to compare with, so start the program itself.
[ -e lm.ini ] || exec "$programs/LumoraVexa"
exec "$programs/Kelvane" "$@"
