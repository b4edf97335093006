// The navigation map (walkable tiles of the tree's layers) and grid path planning.
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>

#include "world2d.hpp"
#include "world2d_access.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace godot {

namespace offline_detail {

namespace {

uint64_t revision_counter = 1;

struct Step {
	int32_t dx, dy;
	float cost;
};

// Fixed order, so that equal-cost paths always come out the same.
constexpr float DIAGONAL = 1.41421356f;
constexpr Step STEPS[8] = { { 1, 0, 1.0f }, { 0, 1, 1.0f }, { -1, 0, 1.0f }, { 0, -1, 1.0f }, { 1, 1, DIAGONAL },
	{ -1, 1, DIAGONAL }, { -1, -1, DIAGONAL }, { 1, -1, DIAGONAL } };

// Cells at the edge of the coordinate range have no neighbour beyond it.
bool offset_fits(int32_t p_from, int32_t p_delta) {
	const int64_t to = int64_t(p_from) + p_delta;
	return to >= std::numeric_limits<int32_t>::min() && to <= std::numeric_limits<int32_t>::max();
}

int32_t walkable_at(const WalkableGrid &p_grid, const Vector2i &p_cell, int32_t p_dx, int32_t p_dy) {
	if (!offset_fits(p_cell.x, p_dx) || !offset_fits(p_cell.y, p_dy)) {
		return -1;
	}
	return p_grid.find(p_cell.x + p_dx, p_cell.y + p_dy);
}

// The cell one step away, or -1: a diagonal step may not cut the corner of a cell that is not
// walkable.
int32_t step_target(const WalkableGrid &p_grid, const Vector2i &p_cell, const Step &p_step) {
	const int32_t target = walkable_at(p_grid, p_cell, p_step.dx, p_step.dy);
	if (target < 0 || p_step.dx == 0 || p_step.dy == 0) {
		return target;
	}
	const bool corners_walkable =
			walkable_at(p_grid, p_cell, p_step.dx, 0) >= 0 && walkable_at(p_grid, p_cell, 0, p_step.dy) >= 0;
	return corners_walkable ? target : -1;
}

float octile(int64_t p_dx, int64_t p_dy) {
	const float a = float(std::abs(p_dx)), b = float(std::abs(p_dy));
	return std::max(a, b) + (DIAGONAL - 1.0f) * std::min(a, b);
}

// The grid cell holding p_point (relative to the grid's origin) on one axis, or nothing when
// the point is not finite or lies beyond the cell coordinates' range.
bool cell_coordinate(real_t p_offset, real_t p_cell_size, int32_t &r_coordinate) {
	const real_t cell = std::floor(p_offset / p_cell_size);
	if (!std::isfinite(cell) || cell < real_t(std::numeric_limits<int32_t>::min()) ||
			cell >= -real_t(std::numeric_limits<int32_t>::min())) {
		return false;
	}
	r_coordinate = int32_t(cell);
	return true;
}

bool cell_of(const WalkableGrid &p_grid, const Vector2 &p_offset, Vector2i &r_cell) {
	return cell_coordinate(p_offset.x, p_grid.cell_size.x, r_cell.x) &&
		   cell_coordinate(p_offset.y, p_grid.cell_size.y, r_cell.y);
}

bool is_finite(const Vector2 &p_point) {
	return std::isfinite(p_point.x) && std::isfinite(p_point.y);
}

// Among equal totals the cell nearer the goal goes first, which keeps the search narrow on open
// ground; the cell index settles what is left.
bool heap_after(const OpenCell &p_a, const OpenCell &p_b) {
	if (p_a.total != p_b.total) {
		return p_a.total > p_b.total;
	}
	if (p_a.estimate != p_b.estimate) {
		return p_a.estimate > p_b.estimate;
	}
	return p_a.cell > p_b.cell;
}

Vector2 tile_size_of(const TileMapLayer *p_layer) {
	Ref<TileSet> tile_set = p_layer->get_tile_set();
	Vector2i size = tile_set.is_valid() ? tile_set->get_tile_size() : Vector2i(16, 16);
	return Vector2(real_t(size.x), real_t(size.y));
}

bool is_walkable_cell(
		const Ref<TileSet> &p_tile_set, int32_t p_source_id, const Vector2i &p_atlas_coords, int32_t p_alternative) {
	if (p_tile_set.is_null()) {
		return false;
	}
	Ref<TileSetSource> source = p_tile_set->get_source(p_source_id);
	const TileSetAtlasSource *atlas = Object::cast_to<TileSetAtlasSource>(source.ptr());
	const Vector2i size = p_tile_set->get_tile_size();
	return atlas &&
		   World2DAccess::is_walkable(atlas, p_atlas_coords, p_alternative, Vector2(real_t(size.x), real_t(size.y)));
}

} // namespace

uint64_t navigation_revision() {
	return revision_counter;
}
void bump_navigation_revision() {
	revision_counter++;
}

Vector2 WalkableGrid::centre(int32_t p_index) const {
	const Vector2i cell = cells[size_t(p_index)];
	return origin + Vector2((real_t(cell.x) + 0.5f) * cell_size.x, (real_t(cell.y) + 0.5f) * cell_size.y);
}

void World2D::add_layer(TileMapLayer *p_layer) {
	layers.push_back(p_layer);
	std::sort(layers.begin(), layers.end(),
			[](const TileMapLayer *a, const TileMapLayer *b) { return a->get_instance_id() < b->get_instance_id(); });
	bump_navigation_revision();
}

void World2D::remove_layer(TileMapLayer *p_layer) {
	layers.erase(std::remove(layers.begin(), layers.end(), p_layer), layers.end());
	bump_navigation_revision();
}

const WalkableGrid &World2D::walkable_grid() {
	bool moved = grid.layer_positions.size() != layers.size();
	for (size_t i = 0; !moved && i < layers.size(); i++) {
		moved = grid.layer_positions[i] != layers[i]->get_global_position();
	}
	if (!grid.built || moved || grid.revision != navigation_revision()) {
		rebuild_grid();
	}
	return grid;
}

// Every layer's walkable cells land in the cells of the first layer, by their centres.
void World2D::rebuild_grid() {
	grid = WalkableGrid();
	grid.built = true;
	grid.revision = navigation_revision();
	for (const TileMapLayer *layer : layers) {
		grid.layer_positions.push_back(layer->get_global_position());
	}
	if (layers.empty()) {
		return;
	}
	grid.origin = layers.front()->get_global_position();
	grid.cell_size = tile_size_of(layers.front());
	for (const TileMapLayer *layer : layers) {
		if (!layer->is_navigation_enabled()) {
			continue;
		}
		const Ref<TileSet> tile_set = layer->get_tile_set();
		for (const auto &[key, cell] : World2DAccess::cells(layer)) {
			Vector2i at;
			if (is_walkable_cell(tile_set, cell.source_id, cell.atlas_coords, cell.alternative) &&
					cell_of(grid, layer->to_global(layer->map_to_local(Vector2i(key.second, key.first))) - grid.origin,
							at)) {
				grid.cells.push_back(at);
			}
		}
	}
	std::sort(grid.cells.begin(), grid.cells.end(),
			[](const Vector2i &p_a, const Vector2i &p_b) { return p_a.y != p_b.y ? p_a.y < p_b.y : p_a.x < p_b.x; });
	grid.cells.erase(std::unique(grid.cells.begin(), grid.cells.end()), grid.cells.end());
	grid.index_of.reserve(grid.cells.size());
	for (size_t i = 0; i < grid.cells.size(); i++) {
		grid.index_of.emplace(WalkableGrid::key(grid.cells[i].x, grid.cells[i].y), int32_t(i));
	}
	link_neighbours();
	label_regions();
	const size_t count = grid.cells.size();
	cost.assign(count, 0.0f);
	came_from.assign(count, -1);
	visited_stamp.assign(count, 0);
	closed_stamp.assign(count, 0);
	stamp = 0;
}

void World2D::link_neighbours() {
	grid.neighbours.assign(grid.cells.size() * 8, -1);
	for (int32_t cell = 0; cell < int32_t(grid.cells.size()); cell++) {
		for (int32_t k = 0; k < 8; k++) {
			grid.neighbours[size_t(cell) * 8 + size_t(k)] = step_target(grid, grid.cells[size_t(cell)], STEPS[k]);
		}
	}
}

// Regions are what the search can connect: cells joined by the steps it may take.
void World2D::label_regions() {
	grid.region.assign(grid.cells.size(), -1);
	std::vector<int32_t> pending;
	int32_t next_region = 0;
	for (int32_t seed = 0; seed < int32_t(grid.cells.size()); seed++) {
		if (grid.region[size_t(seed)] >= 0) {
			continue;
		}
		grid.region[size_t(seed)] = next_region;
		pending.push_back(seed);
		while (!pending.empty()) {
			const int32_t cell = pending.back();
			pending.pop_back();
			for (int32_t k = 0; k < 8; k++) {
				const int32_t neighbour = grid.neighbour(cell, k);
				if (neighbour >= 0 && grid.region[size_t(neighbour)] < 0) {
					grid.region[size_t(neighbour)] = next_region;
					pending.push_back(neighbour);
				}
			}
		}
		next_region++;
	}
}

// The walkable cell (of p_region, or any when -1) whose centre is closest to p_point; the lowest
// index wins a tie.
// Distances are taken in double, so that a far but finite point still finds its cell.
int32_t World2D::nearest_walkable(const Vector2 &p_point, int32_t p_region) const {
	int32_t best = -1;
	double best_distance = std::numeric_limits<double>::infinity();
	for (int32_t cell = 0; cell < int32_t(grid.cells.size()); cell++) {
		if (p_region >= 0 && grid.region[size_t(cell)] != p_region) {
			continue;
		}
		const Vector2 centre = grid.centre(cell);
		const double dx = double(centre.x) - double(p_point.x), dy = double(centre.y) - double(p_point.y);
		const double distance = dx * dx + dy * dy;
		if (distance < best_distance) {
			best_distance = distance;
			best = cell;
		}
	}
	return best;
}

// A* over the grid; fills came_from for the cells it settles. The goal must be in the start's
// region, so the search always reaches it.
bool World2D::search(int32_t p_start, int32_t p_goal) {
	if (++stamp == 0) {
		std::fill(visited_stamp.begin(), visited_stamp.end(), 0);
		std::fill(closed_stamp.begin(), closed_stamp.end(), 0);
		stamp = 1;
	}
	const Vector2i goal = grid.cells[size_t(p_goal)];
	auto estimate = [&](int32_t p_cell) {
		const Vector2i at = grid.cells[size_t(p_cell)];
		return octile(int64_t(goal.x) - at.x, int64_t(goal.y) - at.y);
	};
	open.clear();
	cost[size_t(p_start)] = 0;
	came_from[size_t(p_start)] = -1;
	visited_stamp[size_t(p_start)] = stamp;
	open.push_back({ 0.0f, 0.0f, p_start });
	while (!open.empty()) {
		std::pop_heap(open.begin(), open.end(), heap_after);
		const int32_t cell = open.back().cell;
		open.pop_back();
		if (closed_stamp[size_t(cell)] == stamp) {
			continue;
		}
		closed_stamp[size_t(cell)] = stamp;
		if (cell == p_goal) {
			return true;
		}
		for (int32_t k = 0; k < 8; k++) {
			const int32_t neighbour = grid.neighbour(cell, k);
			if (neighbour < 0) {
				continue;
			}
			const float reached = cost[size_t(cell)] + STEPS[k].cost;
			const bool seen = visited_stamp[size_t(neighbour)] == stamp;
			if (closed_stamp[size_t(neighbour)] == stamp || (seen && reached >= cost[size_t(neighbour)])) {
				continue;
			}
			visited_stamp[size_t(neighbour)] = stamp;
			cost[size_t(neighbour)] = reached;
			came_from[size_t(neighbour)] = cell;
			const float remaining = estimate(neighbour);
			open.push_back({ reached + remaining, remaining, neighbour });
			std::push_heap(open.begin(), open.end(), heap_after);
		}
	}
	return false;
}

// A point that is not finite lies nowhere on the map, so it has no path.
std::vector<Vector2> World2D::plan_path(const Vector2 &p_from, const Vector2 &p_to) {
	walkable_grid();
	std::vector<Vector2> points;
	if (grid.cells.empty() || !is_finite(p_from) || !is_finite(p_to)) {
		return points;
	}
	auto cell_at = [this](const Vector2 &p_point) {
		Vector2i cell;
		return cell_of(grid, p_point - grid.origin, cell) ? grid.find(cell.x, cell.y) : -1;
	};
	int32_t start = cell_at(p_from);
	if (start < 0) {
		start = nearest_walkable(p_from, -1);
	}
	if (start < 0) {
		return points;
	}
	const int32_t region = grid.region[size_t(start)];
	int32_t goal = cell_at(p_to);
	const bool target_on_map = goal >= 0 && grid.region[size_t(goal)] == region;
	if (!target_on_map) {
		goal = nearest_walkable(p_to, region);
	}
	if (goal < 0) {
		return points;
	}
	if (goal != start && search(start, goal)) {
		for (int32_t cell = goal; cell != start; cell = came_from[size_t(cell)]) {
			points.push_back(grid.centre(cell));
		}
		std::reverse(points.begin(), points.end());
	} else {
		points.push_back(grid.centre(goal));
	}
	if (target_on_map) {
		points.back() = p_to;
	}
	return points;
}

} // namespace offline_detail

} // namespace godot
