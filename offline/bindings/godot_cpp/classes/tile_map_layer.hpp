// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/tile_map_layer.hpp>.
#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <map>
#include <utility>
#include <vector>

namespace godot {

// Cells are kept, and listed, in row order: by y, then by x.
class TileMapLayer : public Node2D {
	GDEXTENSION_CLASS(TileMapLayer, Node2D)

public:
	void set_cell(const Vector2i &p_coords, int32_t p_source_id = -1, const Vector2i &p_atlas_coords = Vector2i(-1, -1),
			int32_t p_alternative_tile = 0);
	void erase_cell(const Vector2i &p_coords);
	void clear();
	int32_t get_cell_source_id(const Vector2i &p_coords) const;
	Vector2i get_cell_atlas_coords(const Vector2i &p_coords) const;
	int32_t get_cell_alternative_tile(const Vector2i &p_coords) const;
	TypedArray<Vector2i> get_used_cells() const;
	TypedArray<Vector2i> get_used_cells_by_id(int32_t p_source_id = -1,
			const Vector2i &p_atlas_coords = Vector2i(-1, -1), int32_t p_alternative_tile = -1) const;
	Vector2 map_to_local(const Vector2i &p_map_position) const;
	Vector2i local_to_map(const Vector2 &p_local_position) const;
	void set_tile_set(const Ref<TileSet> &p_tile_set);
	Ref<TileSet> get_tile_set() const { return tile_set; }
	// A layer with navigation off adds none of its cells to the navigation map.
	void set_navigation_enabled(bool p_enabled);
	bool is_navigation_enabled() const { return navigation_enabled; }

protected:
	void _notificationv(int32_t p_what, bool p_reversed = false) override;
	static void _bind_methods();

private:
	friend class World2DAccess;

	// The cells as (source id, atlas coords, alternative), in row order: by (y, x).
	struct Cell {
		int32_t source_id = -1;
		Vector2i atlas_coords = Vector2i(-1, -1);
		int32_t alternative = 0;
	};
	using CellKey = std::pair<int32_t, int32_t>;

	Ref<TileSet> tile_set;
	bool navigation_enabled = true;
	std::map<CellKey, Cell> cells;
	// The cells of each atlas tile, in row order, built at the first query after a change:
	// workers look up the storage and field cells at every arrival.
	struct AtlasCell {
		Vector2i coords;
		int32_t source_id;
		int32_t alternative;
	};
	mutable std::map<std::pair<int32_t, int32_t>, std::vector<AtlasCell>> cells_by_atlas;
	mutable bool cells_by_atlas_current = false;

	void cells_changed();

	bool decode_tile_map_data(const PackedByteArray &p_data);
	PackedByteArray encode_tile_map_data() const;
};

} // namespace godot
