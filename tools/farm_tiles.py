#!/usr/bin/env python3
"""Lay out the demo farm and encode it as a TileMapLayer's tile_map_data.

    farm_tiles.py                 print the base64 value for demo/main.tscn
    farm_tiles.py --map           draw the layout as text
    farm_tiles.py --decode B64    print the cells stored in a tile_map_data value
    farm_tiles.py --scene FILE    print the cells of every tile_map_data in a .tscn
    farm_tiles.py --check FILE    exit 1 unless FILE holds exactly this layout

tile_map_data layout (little-endian): u16 format version (0), then 12 bytes a
cell: x, y as i16; source id, atlas x, atlas y, alternative tile as u16.
"""

import argparse
import base64
import binascii
import re
import struct
import sys
from collections import deque

WIDTH, HEIGHT = 24, 16
TILE = 32
SOURCE = 0

# Atlas coordinates in demo/art/tiles.svg.
GRASS = (0, 0)
ROCK = (1, 0)
DIRT = (2, 0)
STORAGE = (3, 1)
FIELD = (3, 2)

WALKABLE = {GRASS, DIRT, STORAGE, FIELD}

# The yard: six storage cells on the left, the spawner just east of it.
STORAGE_CELLS = [(x, y) for y in range(6, 9) for x in (2, 3)]
SPAWNER_CELL = (4, 6)

# Two wheat patches on the right: a 3x2 one north, a 2x2 one south.
FIELD_CELLS = ([(x, y) for y in (3, 4) for x in (19, 20, 21)] +
               [(x, y) for y in (10, 11) for x in (19, 20)])

# A road east from the yard, then a lane north-south past both patches.
DIRT_CELLS = ([(x, 7) for x in range(4, 19)] +
              [(18, y) for y in range(3, 12) if y != 7])

# Boulders scattered between yard and fields. None touches another corner to
# corner, so no walkable cell is reached only through a pinch point.
ROCK_CELLS = [(9, 3), (10, 3), (14, 4), (8, 11), (13, 11), (14, 11)]

HEADER = struct.Struct("<H")
CELL = struct.Struct("<hhHHHH")
FORMAT_VERSION = 0


def layout():
    """Atlas coordinates of every cell, keyed by (x, y)."""
    grid = {(x, y): GRASS for y in range(HEIGHT) for x in range(WIDTH)}
    for cells, atlas in ((DIRT_CELLS, DIRT), (STORAGE_CELLS, STORAGE),
                         (FIELD_CELLS, FIELD), (ROCK_CELLS, ROCK)):
        for cell in cells:
            if cell not in grid:
                raise ValueError(f"cell {cell} lies outside the {WIDTH}x{HEIGHT} map")
            if grid[cell] != GRASS:
                raise ValueError(f"cell {cell} is given two tiles")
            grid[cell] = atlas
    return grid


def check_layout(grid):
    """Raise unless every storage and field cell can be walked to from the spawner."""
    if grid.get(SPAWNER_CELL) not in WALKABLE:
        raise ValueError(f"spawner cell {SPAWNER_CELL} is not walkable")
    for a in ROCK_CELLS:
        for b in ROCK_CELLS:
            if abs(a[0] - b[0]) == 1 and abs(a[1] - b[1]) == 1:
                raise ValueError(f"rocks {a} and {b} meet corner to corner")
    seen = {SPAWNER_CELL}
    todo = deque(seen)
    while todo:
        x, y = todo.popleft()
        for nxt in ((x + 1, y), (x - 1, y), (x, y + 1), (x, y - 1)):
            if nxt not in seen and grid.get(nxt) in WALKABLE:
                seen.add(nxt)
                todo.append(nxt)
    cut_off = [c for c in STORAGE_CELLS + FIELD_CELLS if c not in seen]
    if cut_off:
        raise ValueError(f"cells not reachable from the spawner: {cut_off}")


def cells_of(grid):
    """(x, y, source, atlas x, atlas y, alternative), row by row."""
    return [(x, y, SOURCE, grid[(x, y)][0], grid[(x, y)][1], 0)
            for y in range(HEIGHT) for x in range(WIDTH)]


def encode(cells):
    data = bytearray(HEADER.pack(FORMAT_VERSION))
    for cell in cells:
        data += CELL.pack(*cell)
    return base64.b64encode(bytes(data)).decode("ascii")


def decode(value):
    try:
        data = base64.b64decode(value, validate=True)
    except binascii.Error as err:
        raise ValueError(f"not base64: {err}") from None
    if len(data) < HEADER.size or (len(data) - HEADER.size) % CELL.size:
        raise ValueError(f"{len(data)} bytes is not a header plus whole cells")
    (version,) = HEADER.unpack_from(data, 0)
    if version != FORMAT_VERSION:
        raise ValueError(f"unknown tile_map_data format version {version}")
    return [CELL.unpack_from(data, off)
            for off in range(HEADER.size, len(data), CELL.size)]


def scene_values(path):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    return re.findall(r'^tile_map_data = PackedByteArray\("([^"]*)"\)$', text, re.M)


def print_cells(cells):
    print(f"{len(cells)} cells")
    for x, y, source, ax, ay, alt in cells:
        print(f"({x}, {y}) source {source} atlas ({ax}, {ay}) alternative {alt}")


def draw(grid):
    mark = {GRASS: ".", DIRT: "=", ROCK: "#", STORAGE: "S", FIELD: "W"}
    rows = []
    for y in range(HEIGHT):
        row = "".join("@" if (x, y) == SPAWNER_CELL else mark[grid[(x, y)]]
                      for x in range(WIDTH))
        rows.append(f"{y:2} {row}")
    header = "   " + "".join(str(x % 10) for x in range(WIDTH))
    legend = ". grass  = dirt  # rock  S storage  W wheat field  @ spawner (on grass)"
    sx, sy = SPAWNER_CELL
    where = f"spawner position Vector2({sx * TILE + TILE // 2}, {sy * TILE + TILE // 2})"
    return "\n".join([header] + rows + [legend, where])


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    group = parser.add_mutually_exclusive_group()
    group.add_argument("--map", action="store_true", help="draw the layout")
    group.add_argument("--decode", metavar="BASE64", help="print the cells of a value")
    group.add_argument("--scene", metavar="FILE", help="print the cells found in a scene")
    group.add_argument("--check", metavar="FILE", help="compare a scene with this layout")
    args = parser.parse_args(argv)

    try:
        if args.decode is not None:
            print_cells(decode(args.decode))
            return 0
        if args.scene is not None:
            values = scene_values(args.scene)
            if not values:
                raise ValueError(f"{args.scene}: no tile_map_data")
            for value in values:
                print_cells(decode(value))
            return 0

        grid = layout()
        check_layout(grid)
        if args.map:
            print(draw(grid))
        elif args.check is not None:
            values = scene_values(args.check)
            if len(values) != 1:
                raise ValueError(f"{args.check}: expected one tile_map_data, found {len(values)}")
            if decode(values[0]) != cells_of(grid):
                print(f"{args.check}: tile_map_data differs from the layout in this tool",
                      file=sys.stderr)
                return 1
            print(f"{args.check}: tile_map_data matches")
        else:
            print(encode(cells_of(grid)))
        return 0
    except (OSError, ValueError) as err:
        print(f"farm_tiles: {err}", file=sys.stderr)
        return 1


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
