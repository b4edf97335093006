#!/usr/bin/env bash
# Plays demo/main.tscn in Godot, headless and as fast as the machine allows (frames of exactly
# 1/60 s), and prints the game's lines and a summary. It plays a throw-away copy of demo/, so the
# checkout stays as it is. The library is built when needed: quietly, with a line on standard error
# as each build starts and ends, and its output shown only when it fails.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

usage() {
	cat <<'EOF'
usage: scripts/demo.sh [--seconds S] [--workers N] [--speed S] [--seed N]

Plays demo/main.tscn in Godot for S simulated seconds, then prints a summary: the simulated
time, the workers and their deliveries, and what the two labels show.

  --seconds S   simulated seconds, at least one frame (1/60 s); default 30
  --workers N   the spawner's total: spawn cycles to run (default: the scene's, 20); the first
                cycle always runs, so 0 still makes one worker
  --speed S     the spawner's speed, seconds between workers (default: the scene's, 0.15)
  --seed N      seed of the engine's random source (default 1), so equal runs give equal farms

The engine is $GODOT_BIN, else godot on PATH, else the packed one in ../shared/godot (beside
this checkout or the repository it was cloned from); Godot 4.3 or later. The bindings are
$QUILLMOOR_GODOT_CPP_DIR, else the packed ones, else fetched with QUILLMOOR_FETCH_GODOT_CPP=ON.
EOF
}

bad_option() {
	echo "demo.sh: $*" >&2
	exit 2
}

fail() {
	echo "demo.sh: $*" >&2
	exit 1
}

seconds=30
workers=""
speed=""
seed_value=1
while [ $# -gt 0 ]; do
	case $1 in
	-h | --help)
		usage
		exit 0
		;;
	--seconds | --workers | --speed | --seed)
		[ $# -ge 2 ] || bad_option "$1 needs a value"
		case $1 in
		--seconds) seconds=$2 ;;
		--workers) workers=$2 ;;
		--speed) speed=$2 ;;
		--seed) seed_value=$2 ;;
		esac
		shift 2
		;;
	*) bad_option "unknown argument '$1' (try --help)" ;;
	esac
done
[[ $seconds =~ ^[0-9]+([.][0-9]+)?$ ]] || bad_option "--seconds takes a number of seconds, not '$seconds'"
awk -v s="$seconds" 'BEGIN { exit !(s * 60 >= 0.5) }' || bad_option "--seconds must be at least one frame (1/60 s), not '$seconds'"
[ -z "$workers" ] || [[ $workers =~ ^-?[0-9]{1,18}$ ]] || bad_option "--workers takes a whole number, not '$workers'"
[ -z "$speed" ] || [[ $speed =~ ^-?[0-9]+([.][0-9]+)?$ ]] || bad_option "--speed takes a number of seconds, not '$speed'"
[[ $seed_value =~ ^-?[0-9]{1,18}$ ]] || bad_option "--seed takes a whole number, not '$seed_value'"

source scripts/lib/godot.sh
source scripts/lib/build.sh
godot_use_packed "$root" || fail "the packed engines beside this checkout could not be set up"
godot=$(godot_engine demo.sh) || exit 1

build_debug_library demo.sh || exit 1

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-demo.XXXXXX")
trap 'rm -rf "$work"' EXIT
cp -R demo "$work/demo"
rm -rf "$work/demo/.godot"
cp scripts/lib/play_demo.gd "$work/demo/play_demo.gd"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data" XDG_CACHE_HOME="$work/home/cache"
mkdir -p "$HOME"

# The engine loads an extension once an import has listed it. On Godot 4.5 and later the first
# import of a project with an extension aborts as the editor exits, after the import is done (the
# engine's own fault, README "Install"): a second import then exits 0.
import() {
	"$godot" --headless --path "$work/demo" --import >"$work/import.log" 2>&1
}
if ! import && ! import; then
	cat "$work/import.log" >&2
	fail "importing the demo failed (its output is above)"
fi

# The engine's banner and its one notice of every headless start are no lines of the game.
set +e
"$godot" --headless --fixed-fps 60 --path "$work/demo" --script res://play_demo.gd -- \
	"$seconds" "$workers" "$speed" "$seed_value" \
	2> >(grep -v -x -e 'ERROR: No renderers available.' -e '   at: _create_display_server \(servers/display_server.cpp:[0-9]*\)' >&2) |
	grep -v -e '^Godot Engine v' -e '^$'
status=${PIPESTATUS[0]}
set -e
exit "$status"
