#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need. Idempotent: quick when all is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    clang-14 libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev
    libicu-dev libplist-dev libssl-dev nlohmann-json3-dev libfmt-dev uuid-dev
    zlib1g-dev libcjson-dev libcpp-httplib-dev
    libcairo2-dev libpango1.0-dev libfontconfig-dev libpng-dev libjpeg-dev libgif-dev libpixman-1-dev
    libminizip-dev
    fonts-wqy-microhei imagemagick
    libcurl4-openssl-dev
    duktape-dev
    liblitehtml-dev libgumbo-dev
    libsdl2-dev xvfb
)

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
        missing+=("$p")
    fi
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
