// The 2D world of one scene tree: the areas whose overlaps each physics tick reports, and the
// tile map layers whose walkable cells make up the navigation map.
#pragma once

#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <core/scene_access.hpp>
#include <core/tree_world.hpp>

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace godot {
class Area2D;
class SceneTree;
class TileMapLayer;
} // namespace godot

namespace godot::offline_detail {

// Bumped by every change that can alter a navigation map: cells, tile sets, sources, layers
// entering or leaving a tree. Maps rebuild when it moved since they were built.
uint64_t navigation_revision();
void bump_navigation_revision();

// Walkable cells of all layers of a tree, in the frame of the first layer (by instance id).
// Only the walkable cells are stored, so that a map costs what it uses however far apart its
// cells lie; a cell's index is its place in row order (by y, then by x).
struct WalkableGrid {
	bool built = false;
	uint64_t revision = 0;
	std::vector<Vector2> layer_positions;
	Vector2 origin; // global position of cell (0, 0)'s corner
	Vector2 cell_size = Vector2(16, 16);
	std::vector<Vector2i> cells;
	std::unordered_map<uint64_t, int32_t> index_of; // by packed cell coordinates
	std::vector<int32_t> neighbours;				// 8 a cell, in step order; -1 where no step may go
	std::vector<int32_t> region;					// the connected region of each cell

	static uint64_t key(int32_t p_x, int32_t p_y) { return uint64_t(uint32_t(p_x)) << 32 | uint32_t(p_y); }
	// The index of the walkable cell at (p_x, p_y), or -1.
	int32_t find(int32_t p_x, int32_t p_y) const {
		auto it = index_of.find(key(p_x, p_y));
		return it == index_of.end() ? -1 : it->second;
	}
	int32_t neighbour(int32_t p_cell, int32_t p_step) const { return neighbours[size_t(p_cell) * 8 + size_t(p_step)]; }
	Vector2 centre(int32_t p_index) const;
};

// Buffers of the overlap pass, kept between ticks so that a tick allocates nothing new.
struct OverlapScratch {
	struct Circle {
		Vector2 centre;
		real_t radius = 0;
		int32_t owner = 0;	// index into areas
		uint32_t layer = 0; // the owner's collision layer and mask
		uint32_t mask = 0;
	};
	struct Report {
		uint64_t area = 0;
		uint64_t other = 0;
		Area2D *area_pointer = nullptr;
		Area2D *other_pointer = nullptr;
		bool entered = false;
	};
	std::vector<Area2D *> areas; // ascending instance id
	std::vector<uint64_t> area_ids;
	std::vector<Circle> circles;
	std::vector<int32_t> circle_cell; // grid cell of each circle
	std::vector<int32_t> cell_start;  // first entry of each cell in order, one past the end last
	std::vector<int32_t> cell_fill;
	std::vector<Circle> by_cell;						 // the circles again, cell by cell
	std::vector<std::pair<int32_t, int32_t>> detections; // (detector, detected) area indices
	std::vector<std::pair<int32_t, int32_t>> detections_by_detected;
	std::vector<int32_t> group_start;
	std::vector<uint64_t> current;
	std::vector<Area2D *> current_areas;
	std::vector<Report> reports;
};

struct OpenCell {
	float total = 0;	// cost so far plus the estimate
	float estimate = 0; // of the cost still to go
	int32_t cell = 0;
};

class World2D : public TreeWorld {
public:
	// Runs the overlap reports of one physics tick.
	void physics_step(SceneTree *p_tree) override;
	void add_area(Area2D *p_area);
	// Reports the end of every overlap the area had, while it still exists.
	void remove_area(Area2D *p_area);

	void add_layer(TileMapLayer *p_layer);
	void remove_layer(TileMapLayer *p_layer);
	// Plans from p_from to p_to over the walkable cells; no points when there are none.
	std::vector<Vector2> plan_path(const Vector2 &p_from, const Vector2 &p_to);

private:
	std::vector<Area2D *> areas; // ascending instance id
	uint64_t removals = 0;
	OverlapScratch scratch;
	std::vector<TileMapLayer *> layers;
	WalkableGrid grid;

	// Search buffers, kept between plans.
	std::vector<float> cost;
	std::vector<int32_t> came_from;
	std::vector<uint32_t> visited_stamp;
	std::vector<uint32_t> closed_stamp;
	std::vector<OpenCell> open; // a min-heap
	uint32_t stamp = 0;

	void collect_circles();
	void find_detections();
	void group_detections();
	void update_overlaps();
	void deliver_reports(std::vector<OverlapScratch::Report> &p_reports);
	void emit_exits(const std::vector<OverlapScratch::Report> &p_reports);
	bool holds(const Area2D *p_area) const;
	Area2D *area_with_id(uint64_t p_id) const;
	const WalkableGrid &walkable_grid();
	void rebuild_grid();
	void link_neighbours();
	void label_regions();
	int32_t nearest_walkable(const Vector2 &p_point, int32_t p_region) const;
	bool search(int32_t p_start, int32_t p_goal);
};

} // namespace godot::offline_detail

namespace godot::offline_detail {

// The tree's world, as the 2D world's classes meet it.
inline World2D *world_of(const SceneTree *p_tree) {
	return static_cast<World2D *>(SceneAccess::world(p_tree));
}

} // namespace godot::offline_detail
