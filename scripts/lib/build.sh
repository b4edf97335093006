# Builds that say where they are. Sourced by the scripts that build the library.
#
#   build_run NAME LOG COMMAND...
#       runs COMMAND (a configure and build of one library, say) with all its output in LOG and
#       prints where it is: `build NAME: started`, the bindings' own start and end as the log
#       shows them, a line with the time so far and the build's last step every 20 s, and
#       `build NAME: done in ...` or `build NAME: failed after ...` with the end of LOG. Returns
#       COMMAND's status.
#   build_all COMMAND ENTRY...
#       builds each ENTRY, "NAME|LOG|ARGUMENT|...", with `build_run NAME LOG COMMAND ARGUMENT...`:
#       side by side where the machine has the cores, each with its share of them in
#       CMAKE_BUILD_PARALLEL_LEVEL, else one by one with all of them. Leaves each entry's exit
#       status, in order, in the array build_statuses.
#   build_debug_library SCRIPT
#       builds the Linux template_debug library in build-godot when the bindings are at hand
#       (QUILLMOOR_GODOT_CPP_DIR, or QUILLMOOR_FETCH_GODOT_CPP=ON), its lines on standard error;
#       fails, saying so as SCRIPT, when the build fails or there is still no library. Run from
#       the project's root.
#   build_side_by_side N   whether N independent builds run at once on this machine (8 cores or
#                          more: fewer are better spent on one build at a time)
#   build_jobs N           the build jobs each of N builds side by side gets
#   build_elapsed SECONDS  "45 s", "2 min 05 s"

build_elapsed() {
	local seconds=$1
	if [ "$seconds" -lt 60 ]; then
		echo "$seconds s"
	else
		printf '%d min %02d s\n' $((seconds / 60)) $((seconds % 60))
	fi
}

build_cores() {
	nproc 2>/dev/null || echo 2
}

build_side_by_side() {
	local count=$1 cores
	cores=$(build_cores)
	[ "$count" -gt 1 ] && [ "$cores" -ge 8 ]
}

build_jobs() {
	local count=$1 cores
	cores=$(build_cores)
	if build_side_by_side "$count"; then
		echo $(((cores + count - 1) / count))
	else
		echo "$cores"
	fi
}

# The last step the build tool printed ("[312/956] ...foo.cpp.o"), or what the log's last line says.
build_last_step() {
	local log=$1 step
	step=$(grep -E '^\[[0-9]+/[0-9]+\] ' "$log" 2>/dev/null | tail -n 1 || true)
	if [ -n "$step" ]; then
		# "[312/956] Building CXX object CMakeFiles/godot-cpp.dir/gen/src/classes/node.cpp.o"
		echo "${step%% *} ${step##*/}"
	else
		echo "configuring"
	fi
}

# Prints the bindings' lines of LOG after the first SEEN to file descriptor 3, and the new count.
build_bindings_lines() {
	local name=$1 log=$2 seen=$3 lines count
	lines=$(grep -E '^-- quillmoor: bindings ' "$log" 2>/dev/null || true)
	count=0
	[ -z "$lines" ] || count=$(printf '%s\n' "$lines" | wc -l)
	if [ "$count" -gt "$seen" ]; then
		printf '%s\n' "$lines" | tail -n $((count - seen)) | sed "s/^-- quillmoor: /build $name: /" >&3
	fi
	echo "$count"
}

build_run() {
	local name=$1 log=$2
	shift 2
	local started=$SECONDS status=0 seen=0
	mkdir -p "$(dirname "$log")"
	exec 3>&1
	echo "build $name: started (output in $log)"
	"$@" >"$log" 2>&1 &
	local pid=$! next=$((SECONDS + 20))
	while kill -0 "$pid" 2>/dev/null; do
		sleep 1
		seen=$(build_bindings_lines "$name" "$log" "$seen")
		if [ "$SECONDS" -ge "$next" ]; then
			echo "build $name: $(build_elapsed $((SECONDS - started))) so far, $(build_last_step "$log")"
			next=$((SECONDS + 20))
		fi
	done
	wait "$pid" || status=$?
	build_bindings_lines "$name" "$log" "$seen" >/dev/null
	if [ "$status" -eq 0 ]; then
		echo "build $name: done in $(build_elapsed $((SECONDS - started)))"
	else
		echo "build $name: failed after $(build_elapsed $((SECONDS - started))) (exit $status); the end of $log:"
		tail -n 30 "$log" | sed 's/^/  | /'
	fi
	return "$status"
}

build_all() {
	local command=$1 index fields pids=()
	shift
	local entries=("$@")
	CMAKE_BUILD_PARALLEL_LEVEL=$(build_jobs ${#entries[@]})
	export CMAKE_BUILD_PARALLEL_LEVEL
	build_statuses=()
	for index in "${!entries[@]}"; do
		IFS='|' read -r -a fields <<<"${entries[$index]}"
		build_statuses[index]=0
		if build_side_by_side ${#entries[@]}; then
			build_run "${fields[0]}" "${fields[1]}" "$command" "${fields[@]:2}" &
			pids[index]=$!
		else
			build_run "${fields[0]}" "${fields[1]}" "$command" "${fields[@]:2}" || build_statuses[index]=$?
		fi
	done
	for index in "${!pids[@]}"; do
		wait "${pids[index]}" || build_statuses[index]=$?
	done
}

build_debug_library() {
	local script=$1 library=demo/addons/quillmoor/bin/libquillmoor.linux.template_debug.x86_64.so
	if [ -n "${QUILLMOOR_GODOT_CPP_DIR:-}" ] || [ "${QUILLMOOR_FETCH_GODOT_CPP:-OFF}" = ON ]; then
		bash scripts/setup.sh godot >&2
		if ! build_run "the library" build-logs/debug-library.log build_debug_tree >&2; then
			echo "$script: building the library failed (above)" >&2
			return 1
		fi
	fi
	if [ ! -f "$library" ]; then
		echo "$script: no $library: set QUILLMOOR_GODOT_CPP_DIR to godot-cpp 4.3 (or QUILLMOOR_FETCH_GODOT_CPP=ON) to build it" >&2
		return 1
	fi
}

# build-godot, configured first when it is new: a tree the lane or a developer configured is
# built as it is.
build_debug_tree() {
	if [ ! -f build-godot/CMakeCache.txt ]; then
		cmake -S . -B build-godot -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
			"-DQUILLMOOR_GODOT_CPP_DIR=${QUILLMOOR_GODOT_CPP_DIR:-}" \
			"-DQUILLMOOR_FETCH_GODOT_CPP=${QUILLMOOR_FETCH_GODOT_CPP:-OFF}" || return
	fi
	cmake --build build-godot -j "$(build_cores)"
}
