#!/usr/bin/env bash
# Builds the offline engine, the library and the tests, and runs them: once as they ship,
# once under AddressSanitizer and UndefinedBehaviorSanitizer with a minute of fuzzing the file
# readers (skip both with --quick), then the real-engine lane when a Godot 4.3+ and the
# godot-cpp bindings are at hand (scripts/engine-lane.sh; --fetch-godot-cpp lets CMake fetch
# the bindings). The lane builds every library it can play: the bindings are trimmed to the
# classes the library uses (build_profile.json), so even a cold build takes a few minutes.
#
# It ends with one line per part it ran (offline, sanitizers, fuzzing, engine), the total of
# their cases, and `all passed`, or `failed: PART` after the first part that failed (it runs
# no further parts, and exits 1). Each part's output is also kept in build-logs/PART.log.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=no
lane_arguments=()
for argument in "$@"; do
	case $argument in
	--quick) quick=yes ;;
	--fetch-godot-cpp) lane_arguments+=("$argument") ;;
	*)
		echo "usage: scripts/test.sh [--quick] [--fetch-godot-cpp]" >&2
		exit 2
		;;
	esac
done

bash scripts/setup.sh

# CI holds all of our code to no warnings, the Godot libraries too: the lane and the fuzzing
# script pass this on to the builds they configure.
export QUILLMOOR_WERROR=ON

jobs=$(nproc 2>/dev/null || echo 2)
logs=build-logs
mkdir -p "$logs"
summaries=()
passed_total=0
failed_total=0

# Prints the closing lines and exits: 0 when no part failed, else 1 naming the part.
finish() {
	local failed_part=${1:-}
	echo
	printf '%s\n' "${summaries[@]}"
	echo "total: $passed_total passed, $failed_total failed"
	if [ -n "$failed_part" ]; then
		echo "failed: $failed_part"
		exit 1
	fi
	echo "all passed"
	exit 0
}

# logged LOG COMMAND...: runs the command with its output shown and kept in LOG.
logged() {
	local log=$1
	shift
	set +e
	"$@" 2>&1 | tee "$log"
	local status=${PIPESTATUS[0]}
	set -e
	return "$status"
}

# counted PART PASSED FAILED: the part's line and its share of the total.
counted() {
	summaries+=("$1: $2 passed, $3 failed")
	passed_total=$((passed_total + $2))
	failed_total=$((failed_total + $3))
}

# ctest_part PART BUILD_DIR [ENV...]: the suite of a configured build tree, tallied from ctest.
ctest_part() {
	local part=$1 tree=$2
	shift 2
	local log="$logs/$part.log" status=0
	logged "$log" cmake --build "$tree" -j "$jobs" || status=$?
	if [ $status -ne 0 ]; then
		summaries+=("$part: the build failed (build-logs/$part.log)")
		finish "$part"
	fi
	logged "$log.ctest" env "$@" ctest --test-dir "$tree" --output-on-failure -j "$jobs" || status=$?
	cat "$log.ctest" >>"$log" && rm -f "$log.ctest"
	local counts
	counts=$(sed -n 's/^[0-9]*% tests passed, \([0-9]*\) tests\{0,1\} failed out of \([0-9]*\)$/\1 \2/p' "$log" | tail -n1)
	if [ -z "$counts" ]; then
		summaries+=("$part: ctest ran no tests (build-logs/$part.log)")
		finish "$part"
	fi
	read -r failed total <<<"$counts"
	counted "$part" $((total - failed)) "$failed"
	[ $status -eq 0 ] && [ "$failed" -eq 0 ] || finish "$part"
}

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLMOOR_WERROR=ON >"$logs/offline-configure.log" 2>&1 || {
	cat "$logs/offline-configure.log" >&2
	summaries+=("offline: configuring failed")
	finish offline
}
ctest_part offline build

if [ "$quick" = no ]; then
	CC=clang CXX=clang++ cmake -S . -B build-sanitize -G Ninja -DCMAKE_BUILD_TYPE=Debug \
		-DQUILLMOOR_SANITIZE=ON -DQUILLMOOR_BENCHMARKS=OFF -DQUILLMOOR_WERROR=ON >"$logs/sanitizers-configure.log" 2>&1 || {
		cat "$logs/sanitizers-configure.log" >&2
		summaries+=("sanitizers: configuring failed")
		finish sanitizers
	}
	ctest_part sanitizers build-sanitize ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
		UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

	# The scene and project readers under libFuzzer, for a bounded time.
	status=0
	logged "$logs/fuzzing.log" bash scripts/fuzz.sh 60 || status=$?
	runs=$(sed -n 's/^Done \([0-9]*\) runs in \([0-9]*\) second.*/\1 runs in \2 s/p' "$logs/fuzzing.log" | tail -n1)
	if [ $status -ne 0 ] || [ -z "$runs" ]; then
		summaries+=("fuzzing: failed (exit $status; build-logs/fuzzing.log, inputs in build-fuzz/)")
		finish fuzzing
	fi
	summaries+=("fuzzing: $runs, no fault found")
fi

status=0
logged "$logs/engine.log" bash scripts/engine-lane.sh "${lane_arguments[@]}" || status=$?
skipped=$(sed -n 's/^engine lane skipped: //p' "$logs/engine.log" | tail -n1)
if [ -n "$skipped" ] && [ $status -eq 0 ]; then
	summaries+=("engine: skipped ($skipped)")
	finish
fi
# The lane's total line counts every engine's groups and the fresh projects made from the package.
read -r engine_passed engine_failed < <(sed -n -E 's/^engine: ([0-9]+) passed, ([0-9]+) failed(, [0-9]+ skipped)?$/\1 \2/p' \
	"$logs/engine.log" | tail -n1) || true
if [ -z "${engine_passed:-}" ]; then
	summaries+=("engine: failed before its tests ran (exit $status; build-logs/engine.log)")
	finish engine
fi
# Each engine's and library's own line, then the lane's total.
while IFS= read -r line; do
	summaries+=("$line")
done < <(grep -E '^(engine [^:]+|fresh): [0-9]+ passed, [0-9]+ failed' "$logs/engine.log" | awk '!seen[$0]++')
counted engine "$engine_passed" "$engine_failed"
[ $status -eq 0 ] && [ "$engine_failed" -eq 0 ] || finish engine
finish
