#!/usr/bin/env bash
# Builds the readers' fuzz target (clang's libFuzzer under ASan and UBSan) and runs it for a
# bounded time, seeded with the demo project's files and the regression inputs in
# tests/fuzz/regressions. New inputs it finds are kept in build-fuzz/corpus for the next run.
#
# usage: scripts/fuzz.sh [SECONDS] [libFuzzer flags...]    (default 60 seconds)
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

seconds=${1:-60}
shift || true
jobs=$(nproc 2>/dev/null || echo 2)

CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQUILLMOOR_FUZZ=ON \
	-DQUILLMOOR_BENCHMARKS=OFF ${QUILLMOOR_WERROR:+"-DQUILLMOOR_WERROR=$QUILLMOOR_WERROR"} >/dev/null
cmake --build build-fuzz -j "$jobs" --target scene_reader_fuzz

mkdir -p build-fuzz/corpus build-fuzz/seeds
cp demo/*.tscn demo/project.godot build-fuzz/seeds/

ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	./build-fuzz/tests/fuzz/scene_reader_fuzz -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2560 \
	-artifact_prefix=build-fuzz/ "$@" build-fuzz/corpus build-fuzz/seeds tests/fuzz/regressions
