#!/usr/bin/env bash
# Installs every Debian package that the build, the tests, the benchmarks and the demos need.
# Safe to run again: packages already present are left as they are.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config clang clang-format libclang-rt-14-dev
  qt6-base-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev ffmpeg libturbojpeg0-dev libyuv-dev
  libx11-dev libxext-dev libxtst-dev x11-utils
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  xvfb xauth fonts-arphic-uming socat imagemagick
  qt6-translations-l10n openbox
  desktop-file-utils man-db groff-base dpkg-dev
  # The headless GNOME session of the Wayland tests: mutter with Xwayland on a private session
  # bus, PipeWire with WirePlumber for screen casts, the desktop portal with its GNOME backend;
  # GLib's GDBus for the session's services and zoo's desktop portal; libpipewire for the
  # screen's frames (zoo on Wayland desktops, the tests); qt6-wayland for Lumora as a native
  # Wayland client.
  mutter xwayland dbus pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
  libglib2.0-dev libpipewire-0.3-dev qt6-wayland
  # The Windows cross build and its tests under Wine.
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64
  # Wine makes Unix file names in the system locale: a Traditional Chinese file name needs
  # zh_TW.UTF-8 installed.
  locales-all
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -eq 0 ]; then
  echo "setup: all packages present"
  exit 0
fi

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "setup: installing ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
