#!/usr/bin/env bash
# Builds the Debian package of Lumora, zoo and the two tools with CPack: the programs are built
# in build/ (as scripts/test.sh builds them), installed stripped under /usr, and packed with the
# dependencies that dpkg-shlibdeps computes from them.
#   scripts/package.sh [OUTDIR]     the package goes to OUTDIR (default out/package)
# Install it with: sudo apt install ./out/package/lumora_1.0.0.1_amd64.deb
set -euo pipefail
cd "$(dirname "$0")/.."

out=${1:-out/package}
bash scripts/setup.sh package
# What the install rules take: the four programs, the icons and the manual pages.
bash scripts/build.sh
mkdir -p "$out"
cpack --config build/CPackConfig.cmake -G DEB -B "$(realpath "$out")" >/dev/null
rm -rf "$out/_CPack_Packages"
package=$(ls -t "$out"/*.deb | head -n1)
echo "package: $(realpath "$package") ($(stat -c %s "$package") bytes)"
dpkg-deb -f "$package" Package Version Depends
