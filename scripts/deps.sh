#!/usr/bin/env bash
# Installs the Debian packages the programs and their tests need, skipping those present.
set -euo pipefail
packages=(
    cmake g++ make pkg-config
    qtbase5-dev qtbase5-dev-tools qtdeclarative5-dev qtquickcontrols2-5-dev qtmultimedia5-dev
    libqt5multimedia5-plugins libqt5serialport5-dev libqt5websockets5-dev libqt5sql5-sqlite
    qml-module-qtquick2 qml-module-qtquick-controls2 qml-module-qtquick-window2
    qml-module-qtgraphicaleffects
    libmp3lame-dev lame mpg123 pulseaudio libpulse-dev gstreamer1.0-plugins-base gstreamer1.0-plugins-good
    libcpp-httplib-dev libhttp-parser-dev zlib1g-dev libsimdjson-dev libssl-dev xvfb xauth libgl1-mesa-dri fonts-wqy-microhei clang-format
    clang libclang-rt-14-dev
    libical-dev # iCalendar import of the school calendar
    iproute2 # a loopback of its own for the test of a device that vanishes without closing
    prometheus chromium # the watch service's tests: promtool checks metrics and alert rules,
                        # a headless browser loads the status page
)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
