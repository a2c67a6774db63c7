#!/usr/bin/env bash
# Installs the Debian packages that a command needs, by group:
#   scripts/setup.sh demo      the build of the programs and the Linux demos (scripts/demo.sh)
#   scripts/setup.sh package   the build of the programs and the Debian package (scripts/package.sh)
#   scripts/setup.sh windows   the Windows cross build and its demo under Wine
#   scripts/setup.sh test      the tests, benchmarks and fuzz targets of the Linux builds
#   scripts/setup.sh           every group
# Safe to run again: packages already present are left as they are.
set -euo pipefail

# The build of the programs (every group needs it).
build=(
  build-essential cmake ninja-build pkg-config ccache
  qt6-base-dev
  # Qt's build files look for libxkbcommon's; found, they configure without a note about it.
  libxkbcommon-dev
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libturbojpeg0-dev libyuv-dev
  libx11-dev libxext-dev libxtst-dev
  # Lumora's frames put into the window through the X server's shared memory.
  libxcb1-dev libxcb-shm0-dev
  # camserver's restart markers: libjpeg's lossless transcoding of a frame's coefficients.
  libjpeg62-turbo-dev
  # zoo on Wayland desktops: the desktop portal through GLib's GDBus, the screen's frames through
  # PipeWire.
  libglib2.0-dev libpipewire-0.3-dev
)
# The programs on a virtual display under a window manager, with their texts and a screenshot.
demo=(
  x11-utils xvfb xauth fonts-arphic-uming imagemagick
  qt6-translations-l10n openbox
  # The programs' and the title bars' typeface: legible Traditional Chinese at small sizes.
  fonts-noto-cjk
)
package=(
  dpkg-dev file
)
windows=(
  "${demo[@]}"
  # The Windows cross build and its tests under Wine.
  g++-mingw-w64-x86-64-posix mingw-w64-x86-64-dev wine wine64 googletest
  # makensis and its 64-bit Unicode stubs build the Windows installer.
  nsis
  # Wine makes Unix file names in the system locale: a Traditional Chinese file name needs
  # zh_TW.UTF-8 installed.
  locales-all
  # scripts/bench-windows.sh records camserver's stream with it.
  socat
)
test=(
  "${demo[@]}" "${package[@]}"
  clang clang-format libclang-rt-14-dev
  ffmpeg socat
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  desktop-file-utils man-db groff-base
  # The package's and the metainfo's checks.
  lintian appstream
  # The headless GNOME session of the Wayland tests: mutter with Xwayland on a private session
  # bus, PipeWire with WirePlumber for screen casts, the desktop portal with its GNOME backend.
  mutter xwayland dbus pipewire pipewire-bin wireplumber xdg-desktop-portal xdg-desktop-portal-gnome
  # Lumora as a native Wayland client, in the tests of a session without Xwayland.
  qt6-wayland
)

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(demo package windows test)
packages=("${build[@]}")
for group in "${groups[@]}"; do
  case $group in
    demo) packages+=("${demo[@]}") ;;
    package) packages+=("${package[@]}") ;;
    windows) packages+=("${windows[@]}") ;;
    test) packages+=("${test[@]}") ;;
    *) echo "setup: unknown group '$group' (demo, package, windows, test)" >&2; exit 2 ;;
  esac
done

missing=()
for p in $(printf '%s\n' "${packages[@]}" | sort -u); do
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
