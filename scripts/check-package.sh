#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian 12: builds a minimal system with debootstrap,
# installs the package there with apt (so its declared dependencies must be enough), and starts
# the desktop entries as an ordinary user does from a menu: the Exec line, from the root
# folder, under an X server of the check's own. Needs root and debootstrap.
# Usage: check-package.sh path/to/lumoravexa.deb [chroot folder]
set -euo pipefail
deb="$(readlink -f "$1")"
fresh="$(readlink -f "${2:-/tmp/lumoravexa-fresh}")"
home=/home/tester/.local/share/LumoraVexa
mounted=()

in_fresh() { chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }

# Ends every process of the check's own system, then its mounts.
stop_fresh() {
    for p in $(pgrep -f 'lib/lumoravexa/|Xvfb :42' || true); do
        [ "$(readlink "/proc/$p/root")" = "$fresh" ] && kill "$p" 2>/dev/null || true
    done
}
cleanup() {
    stop_fresh
    for m in "${mounted[@]}"; do umount -l "$m" || true; done
}

# Starts a desktop entry and lists, after 15 s, the program's windows; the main window must
# be among them, and no error box: with no device set yet, nothing may have failed.
start_entry() {
    local exec_line
    exec_line="$(sed -n 's/^Exec=//p' "$fresh/usr/share/applications/$1.desktop")"
    echo "== $1.desktop: Exec=$exec_line"
    in_fresh su tester -c "export HOME=/home/tester LANG=C.UTF-8
        Xvfb :42 -nolisten tcp >/dev/null 2>&1 &
        sleep 2; cd / && DISPLAY=:42 $exec_line >/tmp/$1.log 2>&1 &
        sleep 15; DISPLAY=:42 xwininfo -root -children |
            grep '(\"LumoraVexa\" \"LumoraVexa\")' >/tmp/windows-$1.txt || true"
    stop_fresh
    sleep 1
    cat "$fresh/tmp/windows-$1.txt"
    grep -q '"Mirelo助手"' "$fresh/tmp/windows-$1.txt" || { cat "$fresh/tmp/$1.log"; exit 1; }
    if grep -q '"错误"' "$fresh/tmp/windows-$1.txt"; then
        echo "an error box came up at the start of $1.desktop"
        cat "$fresh/tmp/$1.log"
        exit 1
    fi
}

# debootstrap picks its default mirror; apt inside uses the sources debootstrap wrote.
[ -d "$fresh/usr" ] || debootstrap --variant=minbase bookworm "$fresh"
trap cleanup EXIT
for m in proc sys dev; do
    mount --bind "/$m" "$fresh/$m" && mounted+=("$fresh/$m")
done
cp "$deb" "$fresh/tmp/package.deb"
in_fresh apt-get update -qq
# The X server and the window lister belong to the check, not to the package.
in_fresh env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/package.deb xvfb x11-utils
in_fresh sh -c 'id tester >/dev/null 2>&1 || useradd -m tester'

# First start from the program's own entry: it writes its files in the user's folder.
start_entry lumoravexa
ls -lA "$fresh$home"
test -s "$fresh$home/lm.ini"
test -s "$fresh$home/.db.db"
# Then the launcher's entry: no update service answers here, so it starts the installed program.
start_entry kelvane
echo "package check passed: installed with its dependencies; both desktop entries start the program, with no error box"
