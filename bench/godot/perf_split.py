#!/usr/bin/env python3
"""Split the samples of a `perf record --call-graph dwarf` of the engine by who spent them.

    perf_split.py PERF_DATA [LIBRARY_NAME]

Every sample is put in one row, from its leaf frame and the innermost frame in the library:

  library code            the leaf is in the library: the extension's code and the godot-cpp
                          bindings compiled into it
  engine: object lookups  the leaf is in the engine (or libc), called from the bindings' object
                          lookups: instance bindings, ObjectDB::get_instance, Object::cast_to,
                          and the StringNames that a cast builds
  engine: API calls       the leaf is in the engine, called from any other library frame: the
                          engine methods the extension calls (move_and_slide, the navigation
                          agent, get_node_or_null, global positions, ...), dispatch included
  engine: the rest        no library frame on the stack: physics, navigation, the scene tree,
                          GDScript, and samples whose stack could not be unwound

The engine is stripped, so only the library's own frames have names. The rows are printed for
the main thread, which runs every callback and whose time is the frame time, and for all threads.
"""

import collections
import subprocess
import sys

LOOKUP_GLUE = (
    "godot::internal::get_object_instance_binding",
    "godot::ObjectDB::get_instance",
    "godot::Object::cast_to",
    "godot::StringName::",
    "quillmoor::NodeRef",
)

ROWS = ("library code", "engine: object lookups", "engine: API calls", "engine: the rest")


def samples(perf_data):
    """Yields (pid, tid, [(address, symbol, object), ...]) for each sample, leaf first."""
    script = subprocess.run(
        ["perf", "script", "-i", perf_data, "-F", "comm,pid,tid,ip,sym,dso"],
        check=True, capture_output=True, text=True).stdout
    header = None
    frames = []
    for line in script.splitlines():
        if not line.strip():
            if header:
                yield header[0], header[1], frames
            header, frames = None, []
        elif not line[0].isspace():
            pid, tid = line.split()[-1].split("/")
            header = (int(pid), int(tid))
        else:
            parts = line.split(None, 1)
            rest = parts[1] if len(parts) > 1 else ""
            symbol, _, dso = rest.rpartition(" (")
            frames.append((parts[0], symbol, dso.rstrip(")")))
    if header:
        yield header[0], header[1], frames


def with_inlined_resolved(frames):
    """An inlined function is listed before the function it was inlined into, at the same
    address and with "inlined" for its object: it belongs to that function's object. Where
    perf names no such function, the object is unknown."""
    resolved = []
    for i, (address, symbol, dso) in enumerate(frames):
        if dso == "inlined":
            dso = next((d for a, _, d in frames[i + 1:] if a == address and d != "inlined"), "")
        resolved.append((symbol, dso))
    return resolved


def row_of(frames, library):
    frames = with_inlined_resolved(frames)
    if not frames:
        return ROWS[3]
    if library in frames[0][1]:
        return ROWS[0]
    for symbol, dso in frames:
        if library in dso:
            return ROWS[1] if symbol.startswith(LOOKUP_GLUE) else ROWS[2]
    return ROWS[3]


def main():
    if len(sys.argv) not in (2, 3):
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        return 2
    library = sys.argv[2] if len(sys.argv) == 3 else "libquillmoor"
    counts = {"main thread": collections.Counter(), "all threads": collections.Counter()}
    for pid, tid, frames in samples(sys.argv[1]):
        row = row_of(frames, library)
        counts["all threads"][row] += 1
        if pid == tid:
            counts["main thread"][row] += 1
    print(f"{'':24}{'main thread':>16}{'all threads':>16}")
    for row in ROWS:
        cells = []
        for scope in ("main thread", "all threads"):
            total = sum(counts[scope].values()) or 1
            cells.append(f"{100.0 * counts[scope][row] / total:6.1f}%{counts[scope][row]:8d}")
        print(f"{row:24}{cells[0]:>16}{cells[1]:>16}")
    print(f"{'samples':24}{sum(counts['main thread'].values()):>16}{sum(counts['all threads'].values()):>16}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
