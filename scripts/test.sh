#!/usr/bin/env bash
# Builds the offline engine, the library and the tests, and runs them: once as they ship,
# once under AddressSanitizer and UndefinedBehaviorSanitizer (skip with --quick).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "${1:-}" != "--quick" ]; then
	CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_BENCHMARKS=OFF
	cmake --build build-sanitize -j "$jobs"
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
fi
