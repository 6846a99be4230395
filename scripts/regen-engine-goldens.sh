#!/usr/bin/env bash
# Rewrites the engine's reference images (tests/golden/engine/*.png) from the current drawing code.
# Only on purpose: look at every changed image, and keep the drawing tests' property checks green first.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
cd "$root"
cmake --preset default >/dev/null
cmake --build --preset default -j4 --target engine_draw_tests
mkdir -p tests/golden/engine
TD_UPDATE_GOLDEN=1 build/bin/engine_draw_tests --gtest_filter='Golden.*'
git status --short tests/golden/engine
