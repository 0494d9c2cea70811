#!/usr/bin/env bash
# Checks the Debian package on a fresh Debian 12: builds a minimal system with debootstrap,
# installs the package there with apt (so its declared dependencies must be enough), and starts
# LumoraVexa as an ordinary user the way a desktop menu does: the Exec line of its desktop entry,
# from the root folder, under an X server of the check's own. Needs root and debootstrap.
# Usage: check-package.sh path/to/lumoravexa.deb [chroot folder]
set -euo pipefail
deb="$(readlink -f "$1")"
fresh="${2:-/tmp/lumoravexa-fresh}"
mirror="http://deb.debian.org/debian"
[ -d "$fresh/usr" ] || debootstrap --variant=minbase bookworm "$fresh" "$mirror"
mounted=()
cleanup() { for m in "${mounted[@]}"; do umount -l "$m" || true; done; }
trap cleanup EXIT
for m in proc sys dev; do
    mount --bind "/$m" "$fresh/$m" && mounted+=("$fresh/$m")
done
cp "$deb" "$fresh/tmp/package.deb"
in_fresh() { chroot "$fresh" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin "$@"; }
in_fresh apt-get update -qq
# The X server and the window lister belong to the check, not to the package.
in_fresh env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq /tmp/package.deb xvfb x11-utils
in_fresh sh -c 'id tester >/dev/null 2>&1 || useradd -m tester'
exec_line="$(sed -n 's/^Exec=//p' "$fresh/usr/share/applications/lumoravexa.desktop")"
echo "desktop entry: Exec=$exec_line"
in_fresh su tester -c "export HOME=/home/tester LANG=C.UTF-8; Xvfb :42 -nolisten tcp >/dev/null 2>&1 & x=\$!
    sleep 2; cd / && DISPLAY=:42 $exec_line >/tmp/lumoravexa.log 2>&1 & pid=\$!
    sleep 15; kill -0 \$pid || { echo 'the program ended early:'; cat /tmp/lumoravexa.log; exit 1; }
    DISPLAY=:42 xwininfo -root -children | grep '(\"LumoraVexa\" \"LumoraVexa\")' >/tmp/windows.txt
    kill \$pid \$x; ls -lA /home/tester/.local/share/LumoraVexa"
test -s "$fresh/home/tester/.local/share/LumoraVexa/lm.ini"
test -s "$fresh/home/tester/.local/share/LumoraVexa/.db.db"
echo "its windows after 15 s:"
cat "$fresh/tmp/windows.txt"
echo "package check passed: installed with its dependencies and started from its desktop entry"
