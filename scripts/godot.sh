# Finding Godot and the packed engine and bindings. Sourced by .ci/run and the scripts that run
# the engine.
#
#   godot_packed_setup ROOT   prints the shared/godot/setup script that may sit beside the
#                             checkout ROOT or beside the repository it was cloned from
#                             ($QUILLMOOR_GODOT_SETUP first); nothing when there is none
#   godot_version BIN         prints "major minor" from BIN's --version (4.3.stable... -> 4 3)
#   godot_at_least_4_3 M N    whether version M.N is 4.3 or later

godot_packed_setup() {
	local root=$1 origin candidate
	origin=$(git -C "$root" remote get-url origin 2>/dev/null || true)
	[ -d "$origin" ] || origin=""
	for candidate in "${QUILLMOOR_GODOT_SETUP:-}" "$root/../shared/godot/setup" \
		${origin:+"$origin/../shared/godot/setup"}; do
		if [ -n "$candidate" ] && [ -f "$candidate" ]; then
			echo "$candidate"
			return
		fi
	done
}

godot_version() {
	"$1" --headless --version 2>/dev/null | grep -Eo '^[0-9]+\.[0-9]+' | tail -n1 | tr . ' '
}

godot_at_least_4_3() {
	[ "$1" -gt 4 ] || { [ "$1" -eq 4 ] && [ "$2" -ge 3 ]; }
}
