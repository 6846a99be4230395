#!/usr/bin/env bash
# Regenerates the engine's decoder and package fixtures in tests/fixtures/engine/ (committed).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
g++ -std=c++20 -O1 -o "$tmp/gen" "$root/scripts/fixtures/GenerateEngineFixtures.cpp" \
    $(pkg-config --cflags --libs minizip libpng) -ljpeg -lz
mkdir -p "$root/tests/fixtures/engine"
"$tmp/gen" "$root/tests/fixtures/engine"
echo "fixtures written to tests/fixtures/engine"
