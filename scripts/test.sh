#!/usr/bin/env bash
# The tests, in the real engine: scripts/engine-lane.sh builds the library, its test build and
# the libraries of every engine row it can play, side by side, and plays the lane's groups in
# every engine it is given (tests/engine_lane/README.md): Godot 4.3, 4.6.1 and 4.8-dev with both
# generations of the bindings, Godot for Windows under Wine, and the ASan row; the package
# installed into fresh projects, and the demo exported and played from its exports.
#
# The engines and bindings come from the environment (GODOT_BIN or QUILLMOOR_GODOT_BINS,
# QUILLMOOR_GODOT_CPP_DIR, ...), else from the packed ones in ../shared/godot beside this checkout
# (or beside the repository it was cloned from), which it unpacks itself; --fetch-godot-cpp lets
# CMake fetch the bindings. --quick leaves the ASan row out.
#
# It ends with one line per engine row and per part (native: the product's C++ cases on every
# row; asan; fresh; export; engine: the whole lane), the total, and `all passed` or
# `failed: PART`. The lane's whole output is also kept in build-logs/engine.log.
set -euo pipefail
cd "$(dirname "$0")/.."

lane_arguments=()
for argument in "$@"; do
	case $argument in
	--quick) lane_arguments+=(--no-sanitizers) ;;
	--fetch-godot-cpp) lane_arguments+=("$argument") ;;
	*)
		echo "usage: scripts/test.sh [--quick] [--fetch-godot-cpp]" >&2
		exit 2
		;;
	esac
done

bash scripts/setup.sh godot
source scripts/lib/godot.sh
godot_use_packed . || {
	echo "test.sh: the packed engines beside this checkout could not be set up" >&2
	exit 1
}

# CI holds all of our code to no warnings: the lane passes this on to every build it configures.
export QUILLMOOR_WERROR=ON

log=build-logs/engine.log
mkdir -p build-logs
set +e
bash scripts/engine-lane.sh "${lane_arguments[@]}" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
set -e

echo
skipped=$(sed -n 's/^engine lane skipped: //p' "$log" | tail -n1)
if [ -n "$skipped" ] && [ "$status" -eq 0 ]; then
	echo "engine: skipped ($skipped)"
	echo "total: 0 passed, 0 failed"
	echo "failed: engine (no engine to play: the tests run in Godot)"
	exit 1
fi

# The lane's closing lines: one per engine row, fresh, export, and its total.
grep -E '^(engine [^:]+|fresh|export): [0-9]+ passed, [0-9]+ failed' "$log" | awk '!seen[$0]++' || true
# The product's C++ cases, counted over every row that played them.
native_passed=$(grep -c '^ok native:' "$log" || true)
native_failed=$(grep -c '^not ok native:' "$log" || true)
echo "native: $native_passed passed, $native_failed failed"
asan=$(grep -E '^engine [^:]*\(asan\): ' "$log" | tail -n1 | sed 's/^engine [^:]*(asan): /asan: /')
echo "${asan:-asan: not played (no Godot built with use_asan=yes, or --quick)}"
total=$(grep -E '^engine: [0-9]+ passed, [0-9]+ failed' "$log" | tail -n1)
if [ -z "$total" ]; then
	echo "engine: failed before its tests ran (exit $status; $log)"
	echo "failed: engine"
	exit 1
fi
echo "$total"
read -r passed failed < <(sed -E 's/^engine: ([0-9]+) passed, ([0-9]+) failed.*/\1 \2/' <<<"$total")
echo "total: $passed passed, $failed failed"
if [ "$status" -ne 0 ] || [ "$failed" -ne 0 ]; then
	failed_parts=()
	[ "$native_failed" -eq 0 ] || failed_parts+=(native)
	if [ -n "${asan:-}" ] && [[ $asan != *", 0 failed"* ]]; then
		failed_parts+=(asan)
	fi
	grep -qE '^fresh: [0-9]+ passed, 0 failed' "$log" || failed_parts+=(fresh)
	grep -qE '^export: [0-9]+ passed, 0 failed' "$log" || failed_parts+=(export)
	failed_parts+=(engine)
	echo "failed: ${failed_parts[*]}"
	exit 1
fi
echo "all passed"
