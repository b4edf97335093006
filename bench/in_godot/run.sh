#!/usr/bin/env bash
# The extension's Worker against a GDScript worker, in the real engine.
#
#   bash bench/in_godot/run.sh [--godot BIN]... [--all-engines] [--sizes "200 1000 2000"]
#                           [--rounds N] [--frames N] [--warmup N] [--no-perf] [--perf-only]
#                           [--perf-rounds N] [--perf-workers N] [--perf-seconds S]
#                           [--library FILE]
#
# Needs Godot 4.3+ (--godot, which may be given more than once; --all-engines for every engine
# in QUILLMOOR_GODOT_BINS; else GODOT_BIN, else `godot` on PATH) and the library built for it:
# with QUILLMOOR_GODOT_CPP_DIR set, the script builds it in build-godot/ (RelWithDebInfo, the
# template_debug that the editor loads); without, it uses demo/addons/quillmoor/bin/ as it
# is. --library runs another build of it instead (say, one saved before a change), and
# builds nothing.
# On each engine in turn, for each crowd size, it runs one engine with rounds of extension and
# GDScript crowds and prints the median wall time per frame of each, the main thread's CPU time
# per frame, and the ratios GDScript/extension with the lowest and highest of the rounds' own;
# by default 8 rounds, each of a 60-frame warm-up and 180 timed frames. Then, unless
# --no-perf, it profiles 1000 extension workers with `perf record -g`, 6 times for 8 s, and
# prints the share of the main thread's samples spent in the library and its glue: each
# round's, and their median with the lowest and highest. Every figure is printed under the
# engine's version. Logs and perf data go to bench/in_godot/results/, a folder for each engine.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
root="$(cd "$here/../.." && pwd)"
results_root="$here/results"
library_name="libquillmoor.linux.template_debug.x86_64.so"

sizes="200 1000 2000"
rounds=8
frames=180
warmup=60
run_compare=1
run_perf=1
perf_rounds=6
perf_workers=1000
perf_seconds=8
library=""
engines=()

usage() { sed -n '2,/^set -euo/p' "$0" | sed '$d' | sed 's/^# \{0,1\}//'; }

while [[ $# -gt 0 ]]; do
	case "$1" in
	--sizes) sizes="$2"; shift 2 ;;
	--rounds) rounds="$2"; shift 2 ;;
	--frames) frames="$2"; shift 2 ;;
	--warmup) warmup="$2"; shift 2 ;;
	--no-perf) run_perf=0; shift ;;
	--perf-only) run_compare=0; shift ;;
	--perf-rounds) perf_rounds="$2"; shift 2 ;;
	--godot) engines+=("$2"); shift 2 ;;
	--all-engines)
		if [[ -z "${QUILLMOOR_GODOT_BINS:-}" ]]; then
			echo "run.sh: --all-engines needs QUILLMOOR_GODOT_BINS (eval \"\$(bash ../shared/godot/setup)\")" >&2
			exit 1
		fi
		IFS=: read -r -a listed <<<"$QUILLMOOR_GODOT_BINS"
		engines+=("${listed[@]}")
		shift
		;;
	--perf-workers) perf_workers="$2"; shift 2 ;;
	--perf-seconds) perf_seconds="$2"; shift 2 ;;
	--library) library="$2"; shift 2 ;;
	-h | --help) usage; exit 0 ;;
	*) echo "run.sh: unknown option $1" >&2; usage >&2; exit 2 ;;
	esac
done

if [[ ${#engines[@]} -eq 0 ]]; then
	engines=("${GODOT_BIN:-$(command -v godot || true)}")
fi
for godot in "${engines[@]}"; do
	if [[ -z "$godot" || ! -x "$godot" ]]; then
		echo "run.sh: no Godot engine${godot:+ at $godot}: give --godot BIN, set GODOT_BIN or put godot on PATH" >&2
		exit 1
	fi
done

if [[ -n "$library" ]]; then
	if [[ ! -f "$library" ]]; then
		echo "run.sh: no library $library" >&2
		exit 1
	fi
	library="$(cd "$(dirname "$library")" && pwd)/$(basename "$library")"
elif [[ -n "${QUILLMOOR_GODOT_CPP_DIR:-}" ]]; then
	echo "== building the library (build-godot, RelWithDebInfo)"
	cmake -S "$root" -B "$root/build-godot" -G Ninja -DQUILLMOOR_GODOT_CPP_DIR="$QUILLMOOR_GODOT_CPP_DIR" \
		-DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build "$root/build-godot" -j8 >/dev/null
fi
if [[ -z "$library" ]]; then
	library="$root/demo/addons/quillmoor/bin/$library_name"
	if [[ ! -f "$library" ]]; then
		echo "run.sh: no demo/addons/quillmoor/bin/$library_name: build it (README, \"Building the extension for Godot\")" >&2
		exit 1
	fi
fi

# The project plays the demo's own farm and worker scene; the GDScript worker's scene is the
# demo's with a CharacterBody2D running gd_worker.gd at its root instead of the Worker.
prepare_project() {
	rm -rf "$here/addons"
	mkdir -p "$here/addons" "$results"
	cp -r "$root/demo/addons/quillmoor" "$here/addons/quillmoor"
	rm -f "$here/addons/quillmoor/bin/"libquillmoor.*
	cp "$library" "$here/addons/quillmoor/bin/$library_name"
	rm -rf "$here/art"
	cp -r "$root/demo/art" "$here/art"
	cp "$root/demo/main.tscn" "$root/demo/worker.tscn" "$here/"
	awk '
		/^\[gd_scene / { sub(/ uid="[^"]*"/, ""); print; print ""; print "[ext_resource type=\"Script\" path=\"res://gd_worker.gd\" id=\"gd_worker\"]"; next }
		/^\[node name="Worker" type="Worker"\]$/ {
			print "[node name=\"Worker\" type=\"CharacterBody2D\"]"
			print "script = ExtResource(\"gd_worker\")"
			swapped = 1
			next
		}
		{ print }
		END { exit swapped ? 0 : 1 }
	' "$root/demo/worker.tscn" >"$here/gd_worker.tscn" || {
		echo "run.sh: demo/worker.tscn has no root [node name=\"Worker\" type=\"Worker\"]" >&2
		exit 1
	}
	# Imports the art and lists the extension in .godot/extension_list.cfg. Godot 4.8-dev aborts
	# as it exits from the first import of a project with an extension, the import itself done:
	# that failure alone is retried, once.
	local code=0
	"$godot" --headless --path "$here" --import >"$results/import.log" 2>&1 || code=$?
	if [[ "$code" == 134 ]]; then
		code=0
		"$godot" --headless --path "$here" --import >"$results/import.log" 2>&1 || code=$?
	fi
	if [[ "$code" != 0 ]]; then
		echo "run.sh: the import failed, see $results/import.log" >&2
		exit 1
	fi
}

engine() {
	"$godot" --headless --path "$here" --fixed-fps 60 -- "$@"
}

compare() {
	local summary=()
	for size in $sizes; do
		echo "== $size workers: $rounds rounds of $warmup + $frames frames each"
		local log="$results/compare-$size.log"
		engine --workers "$size" --rounds "$rounds" --warmup "$warmup" --frames "$frames" >"$log" 2>&1 || {
			echo "run.sh: the engine failed, see $log" >&2
			exit 1
		}
		grep '^round ' "$log" || true
		local line
		line="$(grep '^result ' "$log" || true)"
		if [[ -z "$line" ]]; then
			echo "run.sh: no result in $log" >&2
			exit 1
		fi
		summary+=("$line")
	done
	echo
	echo "$version: median us per frame (wall), GDScript/extension; main thread's CPU us per frame, GDScript/extension;"
	echo "rounds: the median of the rounds' own ratios, with the lowest and highest"
	local format='%8s %10s %10s %7s %7s %13s | %10s %10s %7s %7s %13s | %10s\n'
	printf "$format" workers extension GDScript ratio rounds spread extension GDScript ratio rounds spread neighbours
	for line in "${summary[@]}"; do
		printf "$format" "$(field "$line" workers)" "$(field "$line" extension_us)" "$(field "$line" gdscript_us)" \
			"$(field "$line" ratio)" "$(field "$line" round_ratio)" \
			"$(field "$line" round_ratio_min)-$(field "$line" round_ratio_max)" "$(field "$line" extension_cpu_us)" \
			"$(field "$line" gdscript_cpu_us)" "$(field "$line" cpu_ratio)" "$(field "$line" cpu_round_ratio)" \
			"$(field "$line" cpu_round_ratio_min)-$(field "$line" cpu_round_ratio_max)" "$(field "$line" neighbours)"
	done
}

field() {
	tr ' ' '\n' <<<"$1" | sed -n "s/^$2=//p"
}

ensure_perf() {
	if command -v perf >/dev/null; then
		return 0
	fi
	if [[ "$(id -u)" == 0 ]] && command -v apt-get >/dev/null; then
		echo "== installing perf (linux-perf)"
		apt-get update -qq >/dev/null && apt-get install -y -qq linux-perf >/dev/null
	fi
	command -v perf >/dev/null
}

# The samples are split twice. By object, from the instruction pointer alone: libquillmoor's
# share is the extension's code with the godot-cpp bindings compiled into it, and the engine's
# side of every call from it counts as the engine's. By caller (perf_split.py), from the unwound
# stacks: the engine's side of the bindings' object lookups is added to the library's. The
# main thread runs every callback, and its samples are the frame's.
profile() {
	if ! ensure_perf; then
		echo "run.sh: perf is not installed (apt-get install linux-perf): profile skipped" >&2
		return 0
	fi
	local data=()
	local record=()
	for round in $(seq "$perf_rounds"); do
		echo "== $version, perf round $round of $perf_rounds: $perf_workers extension workers, $perf_seconds s after a $warmup-frame warm-up"
		local log="$results/perf-run-$round.log"
		local file="$results/perf-$round.data"
		rm -f "$file"
		# The engine itself, not a shell around it, is what perf attaches to.
		"$godot" --headless --path "$here" --fixed-fps 60 -- --workers "$perf_workers" --only extension \
			--warmup "$warmup" --hold "$((perf_seconds + 2))" >"$log" 2>&1 &
		local pid=$!
		until grep -q '^hold: start' "$log" 2>/dev/null; do
			if ! kill -0 "$pid" 2>/dev/null; then
				echo "run.sh: the engine ended before the crowd was ready, see $log" >&2
				return 1
			fi
			sleep 0.2
		done
		record=(perf record -g --call-graph dwarf,32768 -F 499 -p "$pid" -o "$file" -- sleep "$perf_seconds")
		"${record[@]}" >"$results/perf-record.log" 2>&1
		wait "$pid"
		echo "$(sed -n 's/^hold: end, \([0-9]*\) frames/\1/p' "$log") frames in the $((perf_seconds + 2)) s hold"
		data+=("$file")
	done
	local by_object=(perf report -i "${data[-1]}" --no-children --sort dso --stdio -g none)
	echo "$version, the last round, all threads, by object:"
	"${by_object[@]}" 2>/dev/null | grep '%' | sed 's/^/  /' || true
	echo "$version, the last round, all threads, the library's symbols:"
	"${by_object[@]}" --sort sym --dsos "$library_name" 2>/dev/null | grep '%' | head -n 10 | sed 's/^/  /' || true
	echo "$version, by caller (library code: the samples whose instruction pointer is in the library):"
	python3 "$here/perf_split.py" --library "$library_name" "${data[@]}" | sed 's/^/  /'
	echo "commands: ${record[*]/$pid/<godot pid>}"
	echo "          ${by_object[*]}"
	echo "          python3 bench/in_godot/perf_split.py --library $library_name ${data[*]}"
}

echo "library: $library"
for godot in "${engines[@]}"; do
	version="Godot $("$godot" --version | head -n 1)"
	results="$results_root/$(tr -c 'A-Za-z0-9.\n-' '_' <<<"${version#Godot }")"
	prepare_project
	echo "== engine: $version ($godot)"
	echo "machine: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
	if [[ "$run_compare" == 1 ]]; then
		compare
	fi
	if [[ "$run_perf" == 1 ]]; then
		profile
	fi
done
