#!/usr/bin/env python3
"""Split the samples of a `perf record --call-graph dwarf` of the engine by who spent them.

    perf_split.py PERF_DATA [LIBRARY_NAME]
    perf_split.py --library LIBRARY_NAME PERF_DATA...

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
Given several profiles (rounds of the same run), it prints each round's main-thread shares and
then, for each row and for the extension's own share (library code and object lookups), the
median of the rounds with the lowest and the highest.
"""

import collections
import os
import statistics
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


def split(perf_data, library):
    counts = {"main thread": collections.Counter(), "all threads": collections.Counter()}
    for pid, tid, frames in samples(perf_data):
        row = row_of(frames, library)
        counts["all threads"][row] += 1
        if pid == tid:
            counts["main thread"][row] += 1
    return counts


def shares(counter):
    total = sum(counter.values()) or 1
    return {row: 100.0 * counter[row] / total for row in ROWS}


def print_table(counts):
    print(f"{'':24}{'main thread':>16}{'all threads':>16}")
    for row in ROWS:
        cells = []
        for scope in ("main thread", "all threads"):
            total = sum(counts[scope].values()) or 1
            cells.append(f"{100.0 * counts[scope][row] / total:6.1f}%{counts[scope][row]:8d}")
        print(f"{row:24}{cells[0]:>16}{cells[1]:>16}")
    print(f"{'samples':24}{sum(counts['main thread'].values()):>16}{sum(counts['all threads'].values()):>16}")


OWN = "the extension's own"


def print_rounds(all_counts):
    rounds = []
    for number, counts in enumerate(all_counts, 1):
        main = shares(counts["main thread"])
        main[OWN] = main[ROWS[0]] + main[ROWS[1]]
        rounds.append(main)
        cells = "  ".join(f"{name} {main[name]:.1f}%" for name in (*ROWS, OWN))
        print(f"round {number}, main thread, {sum(counts['main thread'].values())} samples: {cells}")
    print(f"main thread over {len(rounds)} rounds: median (lowest-highest)")
    for name in (*ROWS, OWN):
        values = sorted(r[name] for r in rounds)
        print(f"  {name:24}{statistics.median(values):6.1f}%  ({values[0]:.1f}-{values[-1]:.1f})")


def main():
    arguments = sys.argv[1:]
    library = "libquillmoor"
    if arguments[:1] == ["--library"] and len(arguments) >= 3:
        library, data = arguments[1], arguments[2:]
    elif len(arguments) == 2 and not os.path.exists(arguments[1]):
        data, library = arguments[:1], arguments[1]
    elif len(arguments) == 1:
        data = arguments
    else:
        print(__doc__.strip().splitlines()[2].strip(), file=sys.stderr)
        print(__doc__.strip().splitlines()[3].strip(), file=sys.stderr)
        return 2
    all_counts = [split(perf_data, library) for perf_data in data]
    if len(all_counts) == 1:
        print_table(all_counts[0])
    else:
        print_rounds(all_counts)
    return 0


if __name__ == "__main__":
    sys.exit(main())
