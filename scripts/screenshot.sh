#!/usr/bin/env bash
# Renders the demo in the real engine, as a player's window shows it, and saves one frame as a
# PNG. It plays a throw-away copy of demo/ on a virtual display of its own; the project's
# files stay as they were.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

usage() {
	cat <<'EOF'
usage: scripts/screenshot.sh [--seconds S] [--size WxH] [--seed N] OUT.png

Plays demo/main.tscn in Godot for S simulated seconds (frames of exactly 1/60 s) and saves
the last frame to OUT.png.

  --seconds S   simulated seconds before the picture (default 45)
  --size WxH    window size in pixels; the farm is scaled to fit (default 768x512)
  --seed N      seed for the random source, so equal runs give equal pictures (default 1)

The engine is $GODOT_BIN, else godot on PATH, else the packed one in ../shared/godot (beside
this checkout or the repository it was cloned from).
The library is built when the godot-cpp bindings are at hand ($QUILLMOOR_GODOT_CPP_DIR or
QUILLMOOR_FETCH_GODOT_CPP=ON), else the one in demo/addons/quillmoor/bin/ is used. Xvfb and Mesa are
installed with apt-get when missing.
EOF
}

fail() {
	echo "screenshot.sh: $*" >&2
	exit 1
}

seconds=45
size=768x512
seed_value=1
out=""
while [ $# -gt 0 ]; do
	case "$1" in
	-h | --help)
		usage
		exit 0
		;;
	--seconds | --size | --seed)
		[ $# -ge 2 ] || { echo "screenshot.sh: $1 needs a value" >&2; exit 2; }
		case "$1" in
		--seconds) seconds=$2 ;;
		--size) size=$2 ;;
		--seed) seed_value=$2 ;;
		esac
		shift 2
		;;
	-*)
		echo "screenshot.sh: unknown option '$1' (try --help)" >&2
		exit 2
		;;
	*)
		[ -z "$out" ] || { echo "screenshot.sh: one output file only, got '$out' and '$1'" >&2; exit 2; }
		out=$1
		shift
		;;
	esac
done

bad_value() {
	echo "screenshot.sh: $*" >&2
	exit 2
}
[ -n "$out" ] || bad_value "expected an output file OUT.png (try --help)"
[[ "$out" == *.png ]] || bad_value "the output is a PNG: give a file ending in .png, not '$out'"
[[ "$seconds" =~ ^[0-9]+([.][0-9]+)?$ ]] || bad_value "--seconds takes a number of seconds, not '$seconds'"
[[ "$size" =~ ^([0-9]+)x([0-9]+)$ ]] || bad_value "--size takes WIDTHxHEIGHT such as 768x512, not '$size'"
width=${BASH_REMATCH[1]}
height=${BASH_REMATCH[2]}
((width >= 64 && width <= 8192 && height >= 64 && height <= 8192)) ||
	bad_value "--size must be from 64x64 to 8192x8192, not '$size'"
[[ "$seed_value" =~ ^-?[0-9]+$ ]] || bad_value "--seed takes an integer, not '$seed_value'"
frames=$(awk -v s="$seconds" 'BEGIN { printf "%d", s * 60 + 0.5 }')
((frames > 0)) || bad_value "--seconds must be at least one frame (1/60 s), not '$seconds'"
out_dir=$(dirname -- "$out")
[ -d "$out_dir" ] || fail "no directory '$out_dir' for $out"
out_abs="$(cd "$out_dir" && pwd)/$(basename -- "$out")"

# The engine: an editor or template build of Godot 4.3 or later.
# Beside a checkout, or beside the repository it was cloned from, ../shared/godot may keep a
# packed engine and bindings; they fill in whatever the environment does not name.
source "$root/scripts/lib/godot.sh"
godot_use_packed "$root" || fail "the packed engines beside this checkout could not be set up"
godot=$(godot_engine screenshot.sh) || exit 1

# The library, built for the engine's debug target when the bindings are at hand.
cd "$root"
source scripts/lib/build.sh
build_debug_library screenshot.sh || exit 1

bash scripts/setup.sh display
source scripts/lib/display.sh
missing=$(display_missing)
[ -z "$missing" ] || fail "cannot render here, missing: $missing"

work=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-screenshot.XXXXXX")
cleanup() {
	display_stop
	rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The copy: the project without its editor cache, plus the capture autoload. override.cfg
# is the engine's own way to change project settings for one copy.
mkdir "$work/demo"
tar -C demo --exclude=./.godot -cf - . | tar -C "$work/demo" -xf -
cp tools/screenshot/capture.gd "$work/demo/quillmoor_capture.gd"
cat >"$work/demo/override.cfg" <<'EOF'
[autoload]

QuillmoorCapture="*res://quillmoor_capture.gd"
EOF

engine_log="$work/engine.log"
if ! timeout 300 "$godot" --headless --path "$work/demo" --import >"$engine_log" 2>&1; then
	cat "$engine_log" >&2
	fail "the engine could not import the demo copy (log above)"
fi

display_start "$width" "$height" "$work/xvfb.log"
status=0
timeout $((120 + frames / 20)) "$godot" --path "$work/demo" --rendering-driver opengl3 --fixed-fps 60 \
	--resolution "${width}x${height}" -- --frames="$frames" --out="$out_abs" --seed="$seed_value" \
	>"$engine_log" 2>&1 || status=$?
display_stop

if [ $status -ne 0 ] || [ ! -s "$out_abs" ]; then
	tail -n 40 "$engine_log" >&2
	fail "the engine did not save a picture (exit $status; the end of its log is above)"
fi
# Anything the engine reports besides its note that a virtual display cannot set V-Sync.
grep -E '^(ERROR|WARNING|SCRIPT ERROR)' "$engine_log" | grep -v 'Could not set V-Sync mode' >&2 || true
echo "wrote $out: ${width}x${height} after $seconds s ($frames frames); $(grep '^capture: ' "$engine_log" | sed 's/^capture: [0-9x]*, //')"
