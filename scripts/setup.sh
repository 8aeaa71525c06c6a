#!/usr/bin/env bash
# Installs the Debian packages that building and testing druvel need, when they are missing
# (clang and its runtime for the fuzz targets; Xvfb, twm and XTest for the tests on a real X server;
# acl and e2fsprogs for the saves' tests of access lists and of a small full disk).
set -euo pipefail

packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-translations-l10n libgl-dev libjpeg62-turbo-dev
          libgtest-dev fonts-dejavu-core fonts-liberation2 fonts-wine locales-all clang libclang-rt-14-dev
          libx11-dev libxcb1-dev libxcursor-dev libxfixes-dev libxtst-dev xvfb twm acl e2fsprogs "$@")

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
