#!/usr/bin/env bash
# Builds the headless runner and plays demo/main.tscn on the offline engine.
# Arguments go to quillmoor-demo (try --help). Standard output holds only the game's lines and
# the summary: the build stays quiet unless it fails, and then its output goes to standard error.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >&2

log=$(mktemp "${TMPDIR:-/tmp}/quillmoor-demo-build.XXXXXX")
trap 'rm -f "$log"' EXIT
if ! { cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
	cmake --build build -j "$(nproc 2>/dev/null || echo 2)" --target quillmoor-demo; } >"$log" 2>&1; then
	cat "$log" >&2
	echo "demo.sh: building quillmoor-demo failed (its output is above)" >&2
	exit 1
fi
rm -f "$log"
trap - EXIT
exec ./build/tools/quillmoor-demo/quillmoor-demo "$@"
