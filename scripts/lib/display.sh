# A virtual X display for rendering without a screen: Xvfb, drawn into by Mesa's software
# OpenGL (llvmpipe). Sourced by the scripts that render; install with `scripts/setup.sh display`.
#
#   display_missing            prints what this machine lacks to render, nothing when it can
#   display_start W H LOGFILE  starts Xvfb on a free display number, W x H, and exports DISPLAY
#   display_stop               stops the Xvfb that display_start started (safe to call twice)

display_pid=""

display_missing() {
	local missing=()
	command -v Xvfb >/dev/null 2>&1 || missing+=("Xvfb (xvfb)")
	if ! /sbin/ldconfig -p 2>/dev/null | grep -q 'libGL\.so\.1 '; then
		missing+=("libGL (libgl1)")
	fi
	if ! compgen -G "/usr/lib/*/dri/swrast_dri.so" >/dev/null && ! compgen -G "/usr/lib/dri/swrast_dri.so" >/dev/null; then
		missing+=("Mesa's software OpenGL (libgl1-mesa-dri)")
	fi
	if [ ${#missing[@]} -gt 0 ]; then
		local IFS=,
		echo "${missing[*]}" | sed 's/,/, /g'
	fi
}

display_start() {
	local width=$1 height=$2 log=$3
	local number_file
	number_file=$(mktemp)
	# -displayfd lets the server pick a free display number and tell us which, so parallel
	# runs never race for one.
	Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$number_file" >"$log" 2>&1 &
	display_pid=$!
	local tries=0
	while [ ! -s "$number_file" ]; do
		if ! kill -0 "$display_pid" 2>/dev/null || [ $tries -ge 100 ]; then
			echo "Xvfb did not start; its log:" >&2
			cat "$log" >&2
			rm -f "$number_file"
			display_stop
			return 1
		fi
		sleep 0.1
		tries=$((tries + 1))
	done
	export DISPLAY=":$(tr -d '[:space:]' <"$number_file")"
	rm -f "$number_file"
}

display_stop() {
	if [ -n "$display_pid" ]; then
		kill "$display_pid" 2>/dev/null || true
		wait "$display_pid" 2>/dev/null || true
		display_pid=""
	fi
}
