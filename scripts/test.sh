#!/usr/bin/env bash
# Builds the offline engine, the library and the tests, and runs them: once as they ship,
# once under AddressSanitizer and UndefinedBehaviorSanitizer with a minute of fuzzing the file
# readers (skip both with --quick), then the real-engine lane when a Godot 4.3+ and the
# godot-cpp bindings are at hand (scripts/engine-lane.sh; --fetch-godot-cpp lets CMake fetch
# the bindings). The lane builds the godot-cpp 10 and Windows libraries only when their bindings
# are cached already, as a cold build of them does not fit CI's time; --all builds them anyway.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=no
lane_arguments=()
cached_only=--cached-only
for argument in "$@"; do
	case $argument in
	--quick) quick=yes ;;
	--fetch-godot-cpp) lane_arguments+=("$argument") ;;
	--all) cached_only="" ;;
	*)
		echo "usage: scripts/test.sh [--quick] [--all] [--fetch-godot-cpp]" >&2
		exit 2
		;;
	esac
done

bash scripts/setup.sh

jobs=$(nproc 2>/dev/null || echo 2)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build -j "$jobs"
ctest --test-dir build --output-on-failure -j "$jobs"

if [ "$quick" = no ]; then
	CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_BENCHMARKS=OFF
	cmake --build build-sanitize -j "$jobs"
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
		ctest --test-dir build-sanitize --output-on-failure -j "$jobs"
	# The scene and project readers under libFuzzer, for a bounded time.
	bash scripts/fuzz.sh 60
fi

bash scripts/engine-lane.sh ${cached_only:+"$cached_only"} "${lane_arguments[@]}"
