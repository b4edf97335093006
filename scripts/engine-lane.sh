#!/usr/bin/env bash
# The real-engine lane: builds the Godot library on the godot-cpp bindings and runs the engine
# tests of tests/engine_lane/ in every Godot 4.3+ it is given, each with the libraries made for it.
#
#   engines:  $QUILLMOOR_GODOT_BINS (colon separated), else $GODOT_BIN, else `godot` on PATH;
#             and Godot for Windows, $QUILLMOOR_GODOT_WINDOWS_BIN (a wrapper that runs it under
#             Wine), when set
#   bindings: $QUILLMOOR_GODOT_CPP_DIR (godot-cpp 4.3), else CMake fetches them when asked
#             (QUILLMOOR_FETCH_GODOT_CPP=ON, or --fetch-godot-cpp); $QUILLMOOR_GODOT_CPP_10_DIR,
#             when set, for a second Linux library on godot-cpp 10
#
# Libraries: the Linux one in build tree build-godot, the godot-cpp 10 one in build-godot-cpp10,
# the Windows DLL (MinGW-w64, the same bindings) in build-windows. Each engine runs the groups
# with each library made for its platform, and prints its own line
# `engine 4.3.stable (godot-cpp 10): N passed, N failed`; the last line is the total,
# `engine: N passed, N failed`. The lane exits non-zero when anything failed.
#
# The libraries build side by side where the machine has the cores, each saying where it is
# (scripts/lib/build.sh), with its output in its build tree's lane.log. Without an engine or
# bindings the lane says in one line what it skipped and exits 0; where the Windows toolchain or
# Wine cannot be had, it skips that engine alone, in one line. Arguments are names of engine test
# groups to run (default: all).
set -euo pipefail
cd "$(dirname "$0")/.."

fetch=${QUILLMOOR_FETCH_GODOT_CPP:-OFF}
# QUILLMOOR_WERROR=ON (scripts/test.sh sets it) makes warnings in our code errors in every library.
werror=()
[ -z "${QUILLMOOR_WERROR:-}" ] || werror=("-DQUILLMOOR_WERROR=$QUILLMOOR_WERROR")
groups=()
sanitizers=yes
for argument in "$@"; do
	case $argument in
	--fetch-godot-cpp) fetch=ON ;;
	--no-sanitizers) sanitizers=no ;;
	*) groups+=("$argument") ;;
	esac
done

fail() {
	echo "engine lane: $*" >&2
	exit 1
}

# "fresh" (tests/engine_lane/fresh.py) is not a group file: it zips the package of what the lane
# built, installs it into new projects, and opens a checkout of the demo in the editor.
fresh=yes
engine_groups=()
if [ ${#groups[@]} -gt 0 ]; then
	fresh=no
	for group in "${groups[@]}"; do
		if [ "$group" = fresh ]; then fresh=yes; else engine_groups+=("$group"); fi
	done
fi

source scripts/lib/godot.sh
source scripts/lib/build.sh

# The Linux engines: asked for by name, a wrong one is an error, not a reason to skip.
missing=()
engines=()
if [ -n "${QUILLMOOR_GODOT_BINS:-}" ] || [ -n "${GODOT_BIN:-}" ]; then
	variable=QUILLMOOR_GODOT_BINS
	[ -n "${QUILLMOOR_GODOT_BINS:-}" ] || variable=GODOT_BIN
	IFS=: read -r -a named <<<"${!variable}"
	for godot in "${named[@]}"; do
		[ -n "$godot" ] || continue
		[ -x "$godot" ] || fail "$variable: $godot is not an executable"
		read -r major minor < <(godot_version "$godot") || fail "$variable: $godot does not report a version"
		godot_at_least_4_3 "$major" "$minor" || fail "$variable: $godot is Godot $major.$minor; the lane needs 4.3 or later"
		engines+=("$godot")
	done
	[ ${#engines[@]} -gt 0 ] || fail "$variable names no engine"
elif command -v godot >/dev/null; then
	path_godot=$(command -v godot)
	if read -r major minor < <(godot_version "$path_godot") && godot_at_least_4_3 "$major" "$minor"; then
		engines=("$path_godot")
	else
		missing+=("no Godot 4.3+ ($path_godot is ${major:-?}.${minor:-?}; set GODOT_BIN to a 4.3+ editor binary)")
	fi
else
	missing+=("no Godot 4.3+ (set GODOT_BIN or put godot on PATH)")
fi
windows_godot=${QUILLMOOR_GODOT_WINDOWS_BIN:-}
if [ -n "$windows_godot" ] && [ ! -x "$windows_godot" ]; then
	fail "QUILLMOOR_GODOT_WINDOWS_BIN=$windows_godot is not an executable"
fi
asan_godot=""
if [ "$sanitizers" = yes ]; then
	asan_godot=${QUILLMOOR_GODOT_ASAN_BIN:-}
fi
if [ -n "$asan_godot" ] && [ ! -x "$asan_godot" ]; then
	fail "QUILLMOOR_GODOT_ASAN_BIN=$asan_godot is not an executable"
fi

bindings=()
case ${fetch^^} in
ON | 1 | TRUE | YES) fetch=ON ;;
*) fetch=OFF ;;
esac
if [ -n "${QUILLMOOR_GODOT_CPP_DIR:-}" ]; then
	bindings=("-DQUILLMOOR_GODOT_CPP_DIR=$QUILLMOOR_GODOT_CPP_DIR" -DQUILLMOOR_FETCH_GODOT_CPP=OFF)
elif [ "$fetch" = ON ]; then
	bindings=(-DQUILLMOOR_GODOT_CPP_DIR= -DQUILLMOOR_FETCH_GODOT_CPP=ON)
else
	missing+=("no godot-cpp bindings (set QUILLMOOR_GODOT_CPP_DIR to a godot-cpp 4.3 checkout, or QUILLMOOR_FETCH_GODOT_CPP=ON to fetch them)")
fi

if [ ${#missing[@]} -gt 0 ]; then
	reasons=$(printf '%s; ' "${missing[@]}")
	echo "engine lane skipped: ${reasons%; }"
	exit 0
fi
# The display packages let the groups that draw run in a window on a virtual display.
bash scripts/setup.sh godot sanitizers display

jobs=$(nproc 2>/dev/null || echo 2)
library_dir=demo/addons/quillmoor/bin # where the builds put the libraries the addon names
summary=()           # the closing lines, one per engine and library
unbuilt=()           # a line for each library that did not build
total_passed=0
total_failed=0
total_skipped=0

# Counts a closing line of run.py (`engine NAME: N passed, N failed[, N skipped]`) into the total.
count() {
	local line=$1
	summary+=("$line")
	[[ $line =~ ([0-9]+)\ passed,\ ([0-9]+)\ failed(,\ ([0-9]+)\ skipped)? ]] || {
		total_failed=$((total_failed + 1))
		return
	}
	total_passed=$((total_passed + BASH_REMATCH[1]))
	total_failed=$((total_failed + BASH_REMATCH[2]))
	total_skipped=$((total_skipped + ${BASH_REMATCH[4]:-0}))
}

# The libraries to build: NAME|LOG|TREE|CMAKE ARGUMENT|..., each configured and built into its
# tree, its output in the tree's lane.log.
libraries=()
plan_library() {
	local name=$1 tree=$2
	shift 2
	local IFS='|'
	libraries+=("$name|$tree/lane.log|$tree|$*")
}

# configure_and_build TREE [CMAKE ARGUMENTS...]
configure_and_build() {
	local tree=$1
	shift
	cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${werror[@]}" "$@" &&
		cmake --build "$tree" -j "$CMAKE_BUILD_PARALLEL_LEVEL"
}

# Builds every planned library (scripts/lib/build.sh); fills `built` with the names of those
# that built, and counts each that did not as a failure.
declare -A built=()
build_libraries() {
	local index name log tree
	build_all configure_and_build "${libraries[@]}"
	for index in "${!libraries[@]}"; do
		IFS='|' read -r name log tree _ <<<"${libraries[$index]}"
		if [ "${build_statuses[index]}" -eq 0 ]; then
			built[$name]=yes
		else
			unbuilt+=("engine ($name): 0 passed, 1 failed - the library did not build (see $log)")
			total_failed=$((total_failed + 1))
		fi
	done
}

# The runs: label, engine, library folder, test build's library folder, extra run.py arguments.
runs=()
add_runs() {
	local library=$1 tests=$2 suffix=$3 extra=$4 godot
	for godot in "${engines[@]}"; do
		runs+=("$(godot_label "$godot")$suffix|$godot|$library|$tests|$extra")
	done
}

echo "engine lane: engines ${engines[*]}${windows_godot:+, $windows_godot (Windows, under Wine)}${asan_godot:+, $asan_godot (ASan)}"
# How the runner reads engines' output, before any engine is trusted to it.
python3 tests/engine_lane/run_test.py

# Each library has its test build beside it (the product's C++ cases, tests/native/), which the
# native group plays.
tests=-DQUILLMOOR_ENGINE_TESTS=ON
plan_library "linux" build-godot "${bindings[@]}"
plan_library "linux tests" build-godot-tests "${bindings[@]}" "$tests" "-DQUILLMOOR_LIBRARY_DIR=$PWD/build-godot-tests/bin"
# The release libraries, for the exported demo (below); scripts/package.sh then finds them built.
if [ "$fresh" = yes ]; then
	plan_library "linux release" build-godot-release "${bindings[@]}" -DCMAKE_BUILD_TYPE=Release
fi
if [ -n "${QUILLMOOR_GODOT_CPP_10_DIR:-}" ]; then
	cpp10=("-DQUILLMOOR_GODOT_CPP_DIR=$QUILLMOOR_GODOT_CPP_10_DIR" -DQUILLMOOR_FETCH_GODOT_CPP=OFF)
	plan_library "godot-cpp 10" build-godot-cpp10 "${cpp10[@]}" "-DQUILLMOOR_LIBRARY_DIR=$PWD/build-godot-cpp10/bin"
	plan_library "godot-cpp 10 tests" build-godot-cpp10-tests "${cpp10[@]}" "$tests" \
		"-DQUILLMOOR_LIBRARY_DIR=$PWD/build-godot-cpp10-tests/bin"
fi
if [ -n "$windows_godot" ]; then
	if bash scripts/setup.sh windows >build-logs-windows-setup.log 2>&1; then
		mingw="-DCMAKE_TOOLCHAIN_FILE=$PWD/cmake/mingw-w64-x86_64.cmake"
		plan_library "windows" build-windows "${bindings[@]}" "$mingw"
		plan_library "windows tests" build-windows-tests "${bindings[@]}" "$mingw" "$tests" \
			"-DQUILLMOOR_LIBRARY_DIR=$PWD/build-windows-tests/bin"
		if [ "$fresh" = yes ]; then
			plan_library "windows release" build-windows-release "${bindings[@]}" "$mingw" -DCMAKE_BUILD_TYPE=Release
		fi
	else
		echo "engine lane: Windows skipped: its toolchain and Wine could not be installed ($(tail -n1 build-logs-windows-setup.log))"
		windows_godot=""
	fi
	rm -f build-logs-windows-setup.log
fi
# The ASan row: the library and its test build with AddressSanitizer and UndefinedBehaviorSanitizer,
# for the Godot built with use_asan=yes.
if [ -n "$asan_godot" ]; then
	plan_library "asan" build-asan "${bindings[@]}" -DQUILLMOOR_SANITIZE=ON "-DQUILLMOOR_LIBRARY_DIR=$PWD/build-asan/bin"
	plan_library "asan tests" build-asan-tests "${bindings[@]}" -DQUILLMOOR_SANITIZE=ON "$tests" \
		"-DQUILLMOOR_LIBRARY_DIR=$PWD/build-asan-tests/bin"
fi
build_libraries

# Each run plays a copy of what its build made, in a folder of its own.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-lane-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/linux" "$scratch/windows" "$scratch/logs" "$scratch/home"
# A library whose test build did not build still plays its other groups; the native group
# counts the missing test build as its failure.
test_build() {
	[ -n "${built[$1 tests]:-}" ] && echo "$2"
}
if [ -n "${built[linux]:-}" ]; then
	cp "$library_dir"/libquillmoor.linux.* "$scratch/linux/"
	add_runs "$scratch/linux" "$(test_build linux "$PWD/build-godot-tests/bin")" "" ""
fi
if [ -n "${built[godot-cpp 10]:-}" ]; then
	add_runs "$PWD/build-godot-cpp10/bin" "$(test_build "godot-cpp 10" "$PWD/build-godot-cpp10-tests/bin")" \
		" (godot-cpp 10)" ""
fi

windows_built=no
if [ -n "${built[windows]:-}" ]; then
	windows_built=yes
	cp "$library_dir"/libquillmoor.windows.* "$scratch/windows/"
	# Played as the package ships it, without its debug information (scripts/package.sh).
	for library in "$scratch"/windows/libquillmoor.windows.*; do
		strip_debug "$library"
	done
	# The wrapper copies each HOME's Wine prefix from a template that it makes on first use,
	# whose user folders (Documents, Desktop, ...) link to the HOME of that first run. Made
	# under a run's HOME, which is deleted after it, they dangle, and the engine then reports
	# errors for them. The lane's template links to a folder that stays.
	wine_cache=${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/quillmoor/wine
	export GODOT_WINE_TEMPLATE=${GODOT_WINE_TEMPLATE:-$wine_cache/template}
	mkdir -p "$wine_cache/home"
	label=$(HOME=$wine_cache/home godot_label "$windows_godot")
	mkdir "$scratch/windows-tests"
	if [ -n "${built[windows tests]:-}" ]; then
		cp build-windows-tests/bin/libquillmoor.windows.* "$scratch/windows-tests/"
	fi
	runs+=("${label:-unknown} (windows)|$windows_godot|$scratch/windows|$(test_build windows "$scratch/windows-tests")|--wine")
fi

if [ -n "${built[asan]:-}" ]; then
	label=$(godot_label "$asan_godot")
	runs+=("${label:-unknown} (asan)|$asan_godot|$PWD/build-asan/bin|$(test_build asan "$PWD/build-asan-tests/bin")|--sanitizers")
fi

# checked_package PART DIR SCRIPT [ARGUMENTS...] -- [PACKAGE OPTIONS...]: zips a package of what
# was built here into DIR with scripts/package.sh, runs the lane's SCRIPT on it (--package ZIP
# added) and counts its closing line, `PART: N passed, N failed`.
checked_package() {
	local part=$1 dir=$2 check=()
	shift 2
	while [ "$1" != "--" ]; do
		check+=("$1")
		shift
	done
	shift
	mkdir -p "$dir"
	local closing
	if bash scripts/package.sh --out "$dir" "$@" >"$dir/package.log" 2>&1; then
		python3 "${check[@]}" --package "$dir"/quillmoor-*.zip >"$scratch/logs/$part" 2>&1 || true
		cat "$scratch/logs/$part"
		closing=$(tail -n1 "$scratch/logs/$part")
		[[ $closing == "$part: "* ]] || closing="$part: 0 passed, 1 failed - ${check[0]##*/} ended early"
	else
		cat "$dir/package.log"
		closing="$part: 0 passed, 1 failed - scripts/package.sh failed"
	fi
	count "$closing"
}

# The package of what was built here (the Windows DLL only where the lane plays it), installed
# into new projects by the first engine; then the demo exported with Godot 4.3's release
# templates and played from its exports (export.py), from a package that holds the release
# libraries built here too.
if [ "$fresh" = yes ]; then
	skip_windows=()
	fresh_options=(--played "$scratch/windows")
	if [ "$windows_built" = no ]; then
		skip_windows=(--skip-windows)
		fresh_options=(--without-windows)
	fi
	checked_package fresh "$scratch/debug" tests/engine_lane/fresh.py --godot "${engines[0]}" "${fresh_options[@]}" \
		-- --debug-only "${skip_windows[@]}"
	checked_package export "$scratch/release" tests/engine_lane/export.py --godot "${engines[0]}" \
		--templates "${QUILLMOOR_GODOT_EXPORT_TEMPLATES:-}" --wine /usr/lib/wine/wine64 -- "${skip_windows[@]}"
fi
if [ ${#groups[@]} -gt 0 ] && [ ${#engine_groups[@]} -eq 0 ]; then
	runs=() # only "fresh" was asked for
fi

# All runs at once, each into its own log (the engines wait on frames more than they compute),
# then each log in turn.
logs=$scratch/logs
# The machine's cores shared out between the runs, one engine process at least each.
each_jobs=$(((jobs + ${#runs[@]}) / (${#runs[@]} + 1)))
pids=()
for index in "${!runs[@]}"; do
	IFS='|' read -r label godot library tests extra <<<"${runs[$index]}"
	# shellcheck disable=SC2086 # extra is one option or none
	python3 tests/engine_lane/run.py --godot "$godot" --library "$library" --test-library "${tests:-missing}" \
		--name "$label" --jobs "$each_jobs" $extra \
		"${engine_groups[@]}" >"$logs/$index" 2>&1 &
	pids+=($!)
done
for index in "${!runs[@]}"; do
	wait "${pids[$index]}" || true
	IFS='|' read -r label godot library tests extra <<<"${runs[$index]}"
	echo "engine lane: $label, $godot"
	cat "$logs/$index"
	closing=$(tail -n1 "$logs/$index")
	[[ $closing == "engine $label: "* ]] || closing="engine $label: 0 passed, 1 failed - run.py ended early"
	count "$closing"
done

printf '%s\n' "${summary[@]}" "${unbuilt[@]}"
line="engine: $total_passed passed, $total_failed failed"
[ "$total_skipped" -eq 0 ] || line+=", $total_skipped skipped"
echo "$line"
[ "$total_failed" -eq 0 ] && [ "$total_passed" -gt 0 ]
