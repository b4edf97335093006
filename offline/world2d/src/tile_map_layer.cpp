// Tile map layers: their cells, the scene format's tile_map_data, and joining the tree's 2D world.
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>
#include <core/property_row.hpp>

#include "world2d.hpp"

#include <cmath>
#include <cstdint>

namespace godot {

using offline_detail::bump_navigation_revision;

// A negative source, atlas coordinate or alternative means "no tile", so the call turns into an
// erase: a source of 0 with atlas coordinates (-1, -1) empties the cell.
void TileMapLayer::set_cell(
		const Vector2i &p_coords, int32_t p_source_id, const Vector2i &p_atlas_coords, int32_t p_alternative_tile) {
	if (p_source_id < 0 || p_atlas_coords.x < 0 || p_atlas_coords.y < 0 || p_alternative_tile < 0) {
		erase_cell(p_coords);
		return;
	}
	// Keys hold y before x, so that the ordered map runs row by row: cell (5, 0) has key {0, 5}
	// and comes before cell (0, 1) with key {1, 0}. Each lookup has to swap the coordinates the
	// same way.
	cells[{ p_coords.y, p_coords.x }] = Cell { p_source_id, p_atlas_coords, p_alternative_tile };
	cells_changed();
}

void TileMapLayer::erase_cell(const Vector2i &p_coords) {
	// Erasing a cell that is already empty removes nothing, so the atlas index stays current and
	// no navigation map is made to rebuild.
	if (cells.erase({ p_coords.y, p_coords.x })) {
		cells_changed();
	}
}

void TileMapLayer::clear() {
	cells.clear();
	cells_changed();
}

// Has to follow every change to cells: it marks the atlas index stale and moves the navigation
// revision. Without it, get_used_cells_by_id would answer from old cells and navigation maps would
// not rebuild.
void TileMapLayer::cells_changed() {
	cells_by_atlas_current = false;
	bump_navigation_revision();
}

int32_t TileMapLayer::get_cell_source_id(const Vector2i &p_coords) const {
	auto it = cells.find({ p_coords.y, p_coords.x });
	return it == cells.end() ? -1 : it->second.source_id;
}

Vector2i TileMapLayer::get_cell_atlas_coords(const Vector2i &p_coords) const {
	auto it = cells.find({ p_coords.y, p_coords.x });
	return it == cells.end() ? Vector2i(-1, -1) : it->second.atlas_coords;
}

int32_t TileMapLayer::get_cell_alternative_tile(const Vector2i &p_coords) const {
	auto it = cells.find({ p_coords.y, p_coords.x });
	return it == cells.end() ? -1 : it->second.alternative;
}

TypedArray<Vector2i> TileMapLayer::get_used_cells() const {
	return get_used_cells_by_id();
}

// An argument of -1, or atlas coordinates of (-1, -1), matches everything. Without an atlas filter
// all cells are scanned; with one, only the cells listed under that tile in cells_by_atlas are
// tested.
TypedArray<Vector2i> TileMapLayer::get_used_cells_by_id(
		int32_t p_source_id, const Vector2i &p_atlas_coords, int32_t p_alternative_tile) const {
	auto fits = [&](int32_t p_source, int32_t p_alternative) {
		return (p_source_id == -1 || p_source == p_source_id) &&
			   (p_alternative_tile == -1 || p_alternative == p_alternative_tile);
	};
	TypedArray<Vector2i> used;
	if (p_atlas_coords == Vector2i(-1, -1)) {
		for (const auto &[key, cell] : cells) {
			if (fits(cell.source_id, cell.alternative)) {
				used.push_back(Vector2i(key.second, key.first));
			}
		}
		return used;
	}
	// The index is rebuilt on the first filtered query after a change, so a run of set_cell calls
	// pays for one rebuild at most. It is filled in the order of cells, which gives both branches
	// the same row order.
	if (!cells_by_atlas_current) {
		cells_by_atlas.clear();
		for (const auto &[key, cell] : cells) {
			cells_by_atlas[{ cell.atlas_coords.x, cell.atlas_coords.y }].push_back(
					AtlasCell { Vector2i(key.second, key.first), cell.source_id, cell.alternative });
		}
		cells_by_atlas_current = true;
	}
	auto atlas = cells_by_atlas.find({ p_atlas_coords.x, p_atlas_coords.y });
	if (atlas == cells_by_atlas.end()) {
		return used;
	}
	for (const AtlasCell &cell : atlas->second) {
		if (fits(cell.source_id, cell.alternative)) {
			used.push_back(cell.coords);
		}
	}
	return used;
}

namespace {
// A layer without a tile set counts as having 16 by 16 cells, the same default as
// WalkableGrid::cell_size.
Vector2 tile_size_of(const Ref<TileSet> &p_tile_set) {
	Vector2i size = p_tile_set.is_valid() ? p_tile_set->get_tile_size() : Vector2i(16, 16);
	return Vector2(real_t(size.x), real_t(size.y));
}
} // namespace

// Gives the centre of the cell, hence the half: with 16 by 16 tiles, cell (2, -1) gives (40, -8).
Vector2 TileMapLayer::map_to_local(const Vector2i &p_map_position) const {
	Vector2 size = tile_size_of(tile_set);
	return Vector2((real_t(p_map_position.x) + 0.5f) * size.x, (real_t(p_map_position.y) + 0.5f) * size.y);
}

namespace {
// As the engine's conversion gives on x86: a value that is not finite or out of range is the
// lowest int, never undefined behaviour.
int32_t cell_coordinate(real_t p_value) {
	const real_t cell = std::floor(p_value);
	// The test is negated so that NaN, which fails both comparisons, takes this branch too. The
	// upper bound is written as -INT32_MIN because 2^31 is exact as a float, while INT32_MAX is
	// not.
	if (!(cell >= real_t(INT32_MIN) && cell < -real_t(INT32_MIN))) {
		return INT32_MIN;
	}
	return int32_t(cell);
}
} // namespace

// Rounds down rather than towards zero, so cells left of and above the origin come out right: with
// 16 by 16 tiles, (40, -8) divides to (2.5, -0.5) and gives cell (2, -1).
Vector2i TileMapLayer::local_to_map(const Vector2 &p_local_position) const {
	Vector2 size = tile_size_of(tile_set);
	return Vector2i(cell_coordinate(p_local_position.x / size.x), cell_coordinate(p_local_position.y / size.y));
}

void TileMapLayer::set_tile_set(const Ref<TileSet> &p_tile_set) {
	tile_set = p_tile_set;
	bump_navigation_revision();
}

void TileMapLayer::set_navigation_enabled(bool p_enabled) {
	navigation_enabled = p_enabled;
	bump_navigation_revision();
}

// The world keeps plain pointers to its layers, so a layer that enters has to be taken out again
// on exit. A tree may have no world, in which case nothing is recorded.
void TileMapLayer::_notificationv(int32_t p_what, bool p_reversed) {
	Node2D::_notificationv(p_what, p_reversed);
	if (p_what == NOTIFICATION_ENTER_TREE) {
		if (offline_detail::World2D *world = offline_detail::world_of(get_tree())) {
			world->add_layer(this);
		}
	} else if (p_what == NOTIFICATION_EXIT_TREE) {
		if (offline_detail::World2D *world = offline_detail::world_of(get_tree())) {
			world->remove_layer(this);
		}
	}
}

namespace {

// The data is one 16-bit header word, then six 16-bit words for each cell: x, y, source, atlas x,
// atlas y, alternative.
constexpr size_t TILE_DATA_HEADER = 2;
constexpr size_t TILE_DATA_CELL = 12;

// The low byte comes first: bytes 0x34, 0x12 read as 0x1234. The caller makes sure that p_at + 1
// is within the data.
uint16_t read_u16(const PackedByteArray &p_data, size_t p_at) {
	return uint16_t(p_data[int64_t(p_at)] | (p_data[int64_t(p_at + 1)] << 8));
}

void write_u16(PackedByteArray &p_data, uint16_t p_value) {
	p_data.push_back(uint8_t(p_value & 0xff));
	p_data.push_back(uint8_t(p_value >> 8));
}

// Stored unsigned; 0xffff stands for -1 (no source, no atlas tile).
int32_t widen(uint16_t p_value) {
	return p_value == 0xffff ? -1 : int32_t(p_value);
}

} // namespace

// Refuses data with a partial cell or a header other than 0, leaving the layer as it was. A size
// of 26 holds two cells, (26 - 2) / 12; a size of 2 is valid and empties the layer.
bool TileMapLayer::decode_tile_map_data(const PackedByteArray &p_data) {
	const size_t size = size_t(p_data.size());
	if (size < TILE_DATA_HEADER || (size - TILE_DATA_HEADER) % TILE_DATA_CELL != 0 || read_u16(p_data, 0) != 0) {
		return false;
	}
	std::map<CellKey, Cell> decoded;
	for (size_t at = TILE_DATA_HEADER; at < size; at += TILE_DATA_CELL) {
		// Coordinates are signed, unlike the other words, so they are narrowed to int16_t first:
		// 0xfffe becomes -2.
		const int32_t x = int16_t(read_u16(p_data, at));
		const int32_t y = int16_t(read_u16(p_data, at + 2));
		Cell cell { widen(read_u16(p_data, at + 4)),
			Vector2i(widen(read_u16(p_data, at + 6)), widen(read_u16(p_data, at + 8))),
			widen(read_u16(p_data, at + 10)) };
		// Entries without a source are dropped, and of two entries for the same cell the later
		// wins.
		if (cell.source_id >= 0) {
			decoded[{ y, x }] = cell;
		}
	}
	cells.swap(decoded);
	cells_changed();
	return true;
}

PackedByteArray TileMapLayer::encode_tile_map_data() const {
	PackedByteArray data;
	write_u16(data, 0);
	for (const auto &[key, cell] : cells) {
		for (int32_t value :
				{ key.second, key.first, cell.source_id, cell.atlas_coords.x, cell.atlas_coords.y, cell.alternative }) {
			// Narrowing turns -1 into 0xffff, which widen() reads back as -1. Coordinates come
			// back unchanged from -32768 to 32767.
			write_u16(data, uint16_t(value));
		}
	}
	return data;
}

void TileMapLayer::_bind_methods() {
	using namespace offline_detail;
	add_property<&TileMapLayer::get_tile_set, &TileMapLayer::set_tile_set, ResourceOrNull>(
			"TileMapLayer", PropertyInfo(Variant::OBJECT, "tile_set", PROPERTY_HINT_RESOURCE_TYPE, "TileSet"));
	add_property<&TileMapLayer::is_navigation_enabled, &TileMapLayer::set_navigation_enabled, OfType<Variant::BOOL>>(
			"TileMapLayer", PropertyInfo(Variant::BOOL, "navigation_enabled"));
	// The property has no field of its own: reading it encodes the cells, and writing it replaces
	// them all.
	add_property<&TileMapLayer::encode_tile_map_data, &TileMapLayer::decode_tile_map_data,
			OfType<Variant::PACKED_BYTE_ARRAY>>(
			"TileMapLayer", PropertyInfo(Variant::PACKED_BYTE_ARRAY, "tile_map_data"));
}

} // namespace godot
