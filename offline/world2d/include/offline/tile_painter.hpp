// The offline engine's helpers for building 2D worlds in tests and benchmarks.
#pragma once

#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>

#include <string>
#include <vector>

namespace offline {

// The atlas tiles that make_default_tile_set() gives: a walkable floor and a solid wall.
inline constexpr godot::Vector2i WALKABLE_TILE = godot::Vector2i(0, 0);
inline constexpr godot::Vector2i SOLID_TILE = godot::Vector2i(1, 0);

// A tile set with one atlas source (id 0): the walkable tiles get a square navigation
// polygon, the solid ones a square collision polygon.
godot::Ref<godot::TileSet> make_tile_set(const godot::Vector2i &p_tile_size,
		const std::vector<godot::Vector2i> &p_walkable, const std::vector<godot::Vector2i> &p_solid = {});

inline godot::Ref<godot::TileSet> make_default_tile_set(const godot::Vector2i &p_tile_size = godot::Vector2i(16, 16)) {
	return make_tile_set(p_tile_size, { WALKABLE_TILE }, { SOLID_TILE });
}

// Whether a tile of an atlas source is walkable (a navigation polygon on navigation layer 0) or
// solid (collision points on physics layer 0), as the 2D world reads it.
bool is_walkable_tile(
		const godot::TileSetAtlasSource *p_source, const godot::Vector2i &p_atlas_coords, int32_t p_alternative = 0);
bool is_solid_tile(
		const godot::TileSetAtlasSource *p_source, const godot::Vector2i &p_atlas_coords, int32_t p_alternative = 0);

// Paints rows of a map onto a layer that uses make_default_tile_set(): '.' is floor, '#' is
// wall, anything else leaves the cell empty. Row 0, column 0 lands on p_origin.
void paint_layer(godot::TileMapLayer *p_layer, const std::vector<std::string> &p_rows,
		const godot::Vector2i &p_origin = godot::Vector2i(0, 0));

} // namespace offline
