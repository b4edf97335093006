# Finding Godot and the packed engine and bindings. Sourced by .ci/run and the scripts that run
# the engine.
#
#   godot_packed_setup ROOT   prints the shared/godot/setup script that may sit beside the
#                             checkout ROOT or beside the repository it was cloned from
#                             ($QUILLMOOR_GODOT_SETUP first); nothing when there is none
#   godot_use_packed ROOT     where the environment names no engine (GODOT_BIN, or godot on PATH)
#                             or no bindings (QUILLMOOR_GODOT_CPP_DIR), exports each variable of
#                             the packed setup beside ROOT (godot_packed_setup) that is unset, the
#                             engines only when none is named; does nothing without such a setup
#   godot_engine SCRIPT       prints the engine to play: $GODOT_BIN, else godot on PATH, Godot 4.3
#                             or later; otherwise says why on standard error, as SCRIPT, and fails
#   godot_version BIN         prints "major minor" from BIN's --version (4.3.stable... -> 4 3)
#   godot_label BIN           prints BIN's version up to its status (4.3.stable, 4.8.dev, 4.4.1.stable)
#   godot_at_least_4_3 M N    whether version M.N is 4.3 or later
#   strip_debug LIBRARY       strips LIBRARY's debug information in place, as the package holds it
#   strip_unneeded LIBRARY    strips LIBRARY of every symbol that loading it does not need, as the
#                             package holds a template_release library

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

godot_use_packed() {
	local root=$1 setup packed line name named_engine=no
	if [ -n "${GODOT_BIN:-}" ] || command -v godot >/dev/null 2>&1; then
		named_engine=yes
	fi
	if [ "$named_engine" = yes ] && [ -n "${QUILLMOOR_GODOT_CPP_DIR:-}" ]; then
		return 0
	fi
	setup=$(godot_packed_setup "$root")
	[ -n "$setup" ] || return 0
	packed=$(bash "$setup") || return 1
	while IFS= read -r line; do
		[[ $line =~ ^export\ ([A-Z_0-9]+)= ]] || continue
		name=${BASH_REMATCH[1]}
		# An engine the user named is the one played: the packed ones stand in only for none.
		case $name in
		GODOT_BIN | QUILLMOOR_GODOT_BINS) [ "$named_engine" = no ] || continue ;;
		esac
		if [ -z "${!name:-}" ]; then
			eval "$line"
		fi
	done <<<"$packed"
}

godot_engine() {
	local script=$1 godot major minor
	if [ -n "${GODOT_BIN:-}" ] && [ ! -x "$GODOT_BIN" ]; then
		echo "$script: GODOT_BIN=$GODOT_BIN is not an executable" >&2
		return 1
	fi
	godot=${GODOT_BIN:-$(command -v godot || true)}
	if [ -z "$godot" ]; then
		echo "$script: no Godot 4.3+ found: set GODOT_BIN to a Godot editor binary, or put godot on PATH" >&2
		return 1
	fi
	if ! read -r major minor < <(godot_version "$godot") || ! godot_at_least_4_3 "$major" "$minor"; then
		echo "$script: $godot reports version '${major:-?}.${minor:-?}'; it needs Godot 4.3 or later" >&2
		return 1
	fi
	echo "$godot"
}

godot_version() {
	"$1" --headless --version 2>/dev/null | grep -Eo '^[0-9]+\.[0-9]+' | tail -n1 | tr . ' '
}

godot_label() {
	"$1" --headless --version 2>/dev/null | tr -d '\r' | grep -Eo '^[0-9]+\.[0-9]+(\.[0-9]+)?\.[a-z]+[0-9]*' | tail -n1
}

godot_at_least_4_3() {
	[ "$1" -gt 4 ] || { [ "$1" -eq 4 ] && [ "$2" -ge 3 ]; }
}

# strip_debug LIBRARY: strips the library's debug information in place, as a user's download
# carries it. strip_unneeded LIBRARY: strips its symbol table too, keeping what the engine
# needs to load it (the entry symbol), as a release library ships. A Windows DLL keeps the time
# stamp its linker wrote: strip would stamp the present time, so two strips of one build would
# differ, and the package would not hold the bytes the lane played. Either does nothing where
# the platform's strip is not installed.
strip_debug() {
	strip_library "$1" --strip-debug
}

strip_unneeded() {
	strip_library "$1" --strip-unneeded
}

strip_library() {
	local library=$1 option=$2 strip=strip
	case $library in
	*.dll)
		strip=x86_64-w64-mingw32-strip
		command -v "$strip" >/dev/null || return 0
		local header
		header=$(od -A n -t u4 -j 60 -N 4 "$library" | tr -d ' ')
		SOURCE_DATE_EPOCH=$(od -A n -t u4 -j $((header + 8)) -N 4 "$library" | tr -d ' ') \
			"$strip" "$option" "$library"
		;;
	*)
		command -v "$strip" >/dev/null || return 0
		"$strip" "$option" "$library"
		;;
	esac
}
