#!/usr/bin/env bash
# Builds the headless runner and plays demo/main.tscn on the offline engine.
# Arguments go to quillmoor-demo (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target quillmoor-demo
exec ./build/tools/quillmoor-demo/quillmoor-demo "$@"
