#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the program need. Idempotent: quick when all is present.
set -euo pipefail

packages=(
    build-essential cmake ninja-build ccache pkg-config git
    clang-14 libclang-rt-14-dev lld
    # The formatter, pinned: another version formats some constructs differently (scripts/check-format).
    clang-format-14
    libgtest-dev libgmock-dev libbenchmark-dev
    libicu-dev libplist-dev libssl-dev nlohmann-json3-dev libfmt-dev uuid-dev
    zlib1g-dev libcjson-dev libcpp-httplib-dev rapidjson-dev
    libcairo2-dev libpango1.0-dev libfontconfig-dev libpng-dev libjpeg-dev libgif-dev libpixman-1-dev
    libminizip-dev
    fonts-wqy-microhei imagemagick
    libcurl4-openssl-dev
    duktape-dev
    liblitehtml-dev libgumbo-dev
    libsdl2-dev xvfb
)

# One question to dpkg for every package: the names of those installed.
declare -A installed=()
while read -r name status; do
    if [ "$status" = "install ok installed" ]; then installed[$name]=1; fi
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${packages[@]}" 2>/dev/null || true)
missing=()
for p in "${packages[@]}"; do
    [ -n "${installed[$p]:-}" ] || missing+=("$p")
done

if ((${#missing[@]})); then
    echo "setup: installing ${missing[*]}"
    sudo=""
    [ "$(id -u)" -eq 0 ] || sudo="sudo"
    export DEBIAN_FRONTEND=noninteractive
    $sudo apt-get update -qq
    $sudo apt-get install -y --no-install-recommends "${missing[@]}"
fi
