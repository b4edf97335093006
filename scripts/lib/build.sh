# Builds that say where they are. Sourced by the scripts that build the library.
#
#   build_run NAME LOG COMMAND...
#       runs COMMAND (a configure and build of one library, say) with all its output in LOG and
#       prints where it is: `build NAME: started`, the bindings' own start and end as the log
#       shows them, a line with the time so far and the build's last step every 20 s, and
#       `build NAME: done in ...` or `build NAME: failed after ...` with the end of LOG. Returns
#       COMMAND's status.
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
