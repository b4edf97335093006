// The navigation map (walkable tiles of the tree's layers), grid path planning, and the agents
// that follow the planned paths.
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>

#include "world2d.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace godot {

namespace offline_detail {

namespace {

// A move to a neighbouring cell. The cost is counted in cells, not pixels, so it does not depend
// on the tile size.
struct Step {
	int32_t dx, dy;
	float cost;
};

// Fixed order, so that equal-cost paths always come out the same.
constexpr float DIAGONAL = 1.41421356f;
// The position of a step in this table is also its bit in grid.steps and its index in
// step_offsets, so label_regions() and search() must both go by this order.
constexpr Step STEPS[8] = { { 1, 0, 1.0f }, { 0, 1, 1.0f }, { -1, 0, 1.0f }, { 0, -1, 1.0f }, { 1, 1, DIAGONAL },
	{ -1, 1, DIAGONAL }, { -1, -1, DIAGONAL }, { 1, -1, DIAGONAL } };

// The bounds test has to come first, because the index of a cell outside the grid could fall
// outside the vector or onto a cell of another row.
bool is_walkable(const WalkableGrid &p_grid, int32_t p_x, int32_t p_y) {
	return p_grid.contains(p_x, p_y) && p_grid.walkable[size_t(p_grid.index(p_x, p_y))];
}

// A diagonal step may not cut the corner of a cell that is not walkable.
bool can_step(const WalkableGrid &p_grid, int32_t p_x, int32_t p_y, const Step &p_step) {
	if (!is_walkable(p_grid, p_x + p_step.dx, p_y + p_step.dy)) {
		return false;
	}
	// A straight step needs only its target. A diagonal one from (2, 2) to (3, 3) also needs (3,
	// 2) and (2, 3) to be walkable.
	return p_step.dx == 0 || p_step.dy == 0 ||
		   (is_walkable(p_grid, p_x + p_step.dx, p_y) && is_walkable(p_grid, p_x, p_y + p_step.dy));
}

// Path cost on open ground: the shorter axis is covered by diagonals and the rest by straight
// steps. For (3, 1) that is 3 + 0.414, or one diagonal and two straight steps. Obstacles can only
// make the real path longer, which is what A* needs from its estimate.
float octile(int32_t p_dx, int32_t p_dy) {
	const float a = float(std::abs(p_dx)), b = float(std::abs(p_dy));
	return std::max(a, b) + (DIAGONAL - 1.0f) * std::min(a, b);
}

// Among equal totals the cell nearer the goal goes first, which keeps the search narrow on open
// ground; the cell index settles what is left.
bool heap_after(const OpenCell &p_a, const OpenCell &p_b) {
	// The standard heap functions keep the greatest element on top, so the comparison is turned
	// round to pop the smallest total first.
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

// A missing tile set, or a source that is not an atlas, makes the cell not walkable.
bool is_walkable_cell(const Ref<TileSet> &p_tile_set, const TileMapLayer::_OfflineCell &p_cell) {
	if (p_tile_set.is_null()) {
		return false;
	}
	Ref<TileSetSource> source = p_tile_set->get_source(p_cell.source_id);
	const TileSetAtlasSource *atlas = Object::cast_to<TileSetAtlasSource>(source.ptr());
	return atlas && atlas->_offline_is_walkable(p_cell.atlas_coords, p_cell.alternative);
}

} // namespace

// Undoes the row-by-row index. With width 10, min_x -3 and 16-pixel cells, index 12 is column -1
// in the second row, and its centre lies at x = -8 from the origin.
Vector2 WalkableGrid::centre(int32_t p_index) const {
	const int32_t x = min_x + p_index % width, y = min_y + p_index / width;
	return origin + Vector2((real_t(x) + 0.5f) * cell_size.x, (real_t(y) + 0.5f) * cell_size.y);
}

void World2D::add_layer(TileMapLayer *p_layer) {
	layers.push_back(p_layer);
	// Sorting by instance id makes the order independent of when layers were added. It matters
	// because the first layer gives the grid its origin and cell size.
	std::sort(layers.begin(), layers.end(),
			[](const TileMapLayer *a, const TileMapLayer *b) { return a->get_instance_id() < b->get_instance_id(); });
	bump_navigation_revision();
}

void World2D::remove_layer(TileMapLayer *p_layer) {
	layers.erase(std::remove(layers.begin(), layers.end(), p_layer), layers.end());
	bump_navigation_revision();
}

const WalkableGrid &World2D::walkable_grid() {
	// Positions are compared on each call, so a moved layer causes a rebuild even when the
	// revision has not changed. A differing layer count settles the matter before the loop, which
	// keeps both indexes in range.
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
	// The revision and the layer positions are recorded before the early returns below, so a map
	// with nothing walkable is remembered too and not rebuilt on each call.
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
	std::vector<Vector2i> cells;
	for (const TileMapLayer *layer : layers) {
		const Ref<TileSet> tile_set = layer->get_tile_set();
		for (const auto &[key, cell] : layer->_offline_cells()) {
			if (!is_walkable_cell(tile_set, cell)) {
				continue;
			}
			// The cell key holds the row first, hence the swap. Flooring rather than truncating
			// keeps cells left of or above the origin apart: -8 / 16 gives -1, not 0.
			const Vector2 centre = layer->to_global(layer->map_to_local(Vector2i(key.second, key.first))) - grid.origin;
			cells.emplace_back(
					int32_t(std::floor(centre.x / grid.cell_size.x)), int32_t(std::floor(centre.y / grid.cell_size.y)));
		}
	}
	if (cells.empty()) {
		return;
	}
	int32_t max_x = cells[0].x, max_y = cells[0].y;
	grid.min_x = cells[0].x;
	grid.min_y = cells[0].y;
	for (const Vector2i &c : cells) {
		grid.min_x = std::min(grid.min_x, c.x);
		grid.min_y = std::min(grid.min_y, c.y);
		max_x = std::max(max_x, c.x);
		max_y = std::max(max_y, c.y);
	}
	// Both bounds are inclusive: columns -3 to 6 make a width of 10.
	grid.width = max_x - grid.min_x + 1;
	grid.height = max_y - grid.min_y + 1;
	grid.walkable.assign(size_t(grid.width) * size_t(grid.height), 0);
	for (const Vector2i &c : cells) {
		uint8_t &slot = grid.walkable[size_t(grid.index(c.x, c.y))];
		// Several layers may have a walkable tile in the same cell, which must count once.
		grid.walkable_count += slot ? 0 : 1;
		slot = 1;
	}
	label_regions();
	const size_t count = grid.walkable.size();
	// The search arrays are indexed by cell, so they follow the size of the new grid. Stamp 0
	// means untouched, since search() raises the stamp before using it.
	cost.assign(count, 0.0f);
	came_from.assign(count, -1);
	visited_stamp.assign(count, 0);
	closed_stamp.assign(count, 0);
	stamp = 0;
}

// Regions are what the search can connect: cells joined by the steps it may take.
void World2D::label_regions() {
	// The index offset of a step depends on the width, so it is worked out for each new grid. With
	// width 10, the step (-1, 1) becomes 9.
	for (int32_t k = 0; k < 8; k++) {
		step_offsets[k] = STEPS[k].dy * grid.width + STEPS[k].dx;
	}
	grid.steps.assign(grid.walkable.size(), 0);
	for (int32_t cell = 0; cell < int32_t(grid.walkable.size()); cell++) {
		const int32_t x = grid.min_x + cell % grid.width, y = grid.min_y + cell / grid.width;
		// A set bit proves that the neighbour is inside the grid and walkable. The flood fill and
		// search() rely on this and add the offset without checking bounds or row ends.
		for (int32_t k = 0; grid.walkable[size_t(cell)] && k < 8; k++) {
			grid.steps[size_t(cell)] |= can_step(grid, x, y, STEPS[k]) ? uint8_t(1u << k) : uint8_t(0);
		}
	}
	grid.region.assign(grid.walkable.size(), -1);
	std::vector<int32_t> pending;
	int32_t next_region = 0;
	// Flood fill from each cell that has no label yet. A step and its reverse test the same cells,
	// so one fill from any cell finds the whole region.
	for (int32_t seed = 0; seed < int32_t(grid.walkable.size()); seed++) {
		if (!grid.walkable[size_t(seed)] || grid.region[size_t(seed)] >= 0) {
			continue;
		}
		// Cells are labelled when pushed, not when popped, so none enters the list twice.
		grid.region[size_t(seed)] = next_region;
		pending.push_back(seed);
		while (!pending.empty()) {
			const int32_t cell = pending.back();
			pending.pop_back();
			for (int32_t k = 0; k < 8; k++) {
				if (!(grid.steps[size_t(cell)] & (1u << k))) {
					continue;
				}
				const int32_t neighbour = cell + step_offsets[k];
				if (grid.region[size_t(neighbour)] < 0) {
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
int32_t World2D::nearest_walkable(const Vector2 &p_point, int32_t p_region) const {
	// Stays -1 when no cell qualifies. The scan visits the whole grid, so plan_path() uses it only
	// when a point has no usable cell of its own.
	int32_t best = -1;
	real_t best_distance = std::numeric_limits<real_t>::max();
	for (int32_t cell = 0; cell < int32_t(grid.walkable.size()); cell++) {
		if (!grid.walkable[size_t(cell)] || (p_region >= 0 && grid.region[size_t(cell)] != p_region)) {
			continue;
		}
		const real_t distance = (grid.centre(cell) - p_point).length_squared();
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
	// Entries count only when they carry the current stamp, which saves clearing the arrays for
	// each search. When the counter wraps to 0, old stamps could match again, so both arrays are
	// cleared.
	if (++stamp == 0) {
		std::fill(visited_stamp.begin(), visited_stamp.end(), 0);
		std::fill(closed_stamp.begin(), closed_stamp.end(), 0);
		stamp = 1;
	}
	const int32_t goal_x = grid.min_x + p_goal % grid.width, goal_y = grid.min_y + p_goal / grid.width;
	auto estimate = [&](int32_t p_x, int32_t p_y) { return octile(goal_x - p_x, goal_y - p_y); };
	open.clear();
	cost[size_t(p_start)] = 0;
	came_from[size_t(p_start)] = -1;
	visited_stamp[size_t(p_start)] = stamp;
	open.push_back({ 0.0f, 0.0f, p_start });
	while (!open.empty()) {
		std::pop_heap(open.begin(), open.end(), heap_after);
		const int32_t cell = open.back().cell;
		open.pop_back();
		// A cheaper route pushes a second entry instead of changing the first, so a cell may come
		// up again after it was settled.
		if (closed_stamp[size_t(cell)] == stamp) {
			continue;
		}
		closed_stamp[size_t(cell)] = stamp;
		// The goal is tested when popped, not when first seen, because a cheaper route to it may
		// still be waiting in the heap.
		if (cell == p_goal) {
			return true;
		}
		const int32_t x = grid.min_x + cell % grid.width, y = grid.min_y + cell / grid.width;
		for (int32_t k = 0; k < 8; k++) {
			if (!(grid.steps[size_t(cell)] & (1u << k))) {
				continue;
			}
			const Step &step = STEPS[k];
			const int32_t neighbour = cell + step_offsets[k];
			const float reached = cost[size_t(cell)] + step.cost;
			const bool seen = visited_stamp[size_t(neighbour)] == stamp;
			if (closed_stamp[size_t(neighbour)] == stamp || (seen && reached >= cost[size_t(neighbour)])) {
				continue;
			}
			visited_stamp[size_t(neighbour)] = stamp;
			cost[size_t(neighbour)] = reached;
			came_from[size_t(neighbour)] = cell;
			const float remaining = estimate(x + step.dx, y + step.dy);
			open.push_back({ reached + remaining, remaining, neighbour });
			std::push_heap(open.begin(), open.end(), heap_after);
		}
	}
	return false;
}

std::vector<Vector2> World2D::plan_path(const Vector2 &p_from, const Vector2 &p_to) {
	// Has to run first, as all cell indexes below belong to the current grid.
	walkable_grid();
	std::vector<Vector2> points;
	if (grid.walkable_count == 0) {
		return points;
	}
	auto cell_at = [this](const Vector2 &p_point) {
		const Vector2 local = p_point - grid.origin;
		const int32_t x = int32_t(std::floor(local.x / grid.cell_size.x));
		const int32_t y = int32_t(std::floor(local.y / grid.cell_size.y));
		return is_walkable(grid, x, y) ? grid.index(x, y) : -1;
	};
	int32_t start = cell_at(p_from);
	if (start < 0) {
		// Finds a cell for certain, since the walkable count is not zero here.
		start = nearest_walkable(p_from, -1);
	}
	const int32_t region = grid.region[size_t(start)];
	int32_t goal = cell_at(p_to);
	// A goal in another region is replaced by the closest cell of the start's region, as search()
	// requires. That region holds at least the start, so there is a result.
	const bool target_on_map = goal >= 0 && grid.region[size_t(goal)] == region;
	if (!target_on_map) {
		goal = nearest_walkable(p_to, region);
	}
	if (goal != start && search(start, goal)) {
		// Walks back from the goal and leaves the start out, so that an agent is not sent to the
		// centre of the cell it already stands in.
		for (int32_t cell = goal; cell != start; cell = came_from[size_t(cell)]) {
			points.push_back(grid.centre(cell));
		}
		std::reverse(points.begin(), points.end());
	} else {
		points.push_back(grid.centre(goal));
	}
	if (target_on_map) {
		// The path ends at the exact target instead of its cell centre. Otherwise it ends at the
		// substitute cell, and is_target_reachable() measures that gap.
		points.back() = p_to;
	}
	return points;
}

} // namespace offline_detail

// Only drops the old path. Planning waits for the first query, so several targets set in a row
// cost one plan.
void NavigationAgent2D::set_target_position(const Vector2 &p_position) {
	target_position = p_position;
	target_set = true;
	path_stale = true;
	finished = false;
	target_reached = false;
	path.clear();
	path_index = 0;
}

// The agent has no position of its own: it takes that of its parent, or zero when the parent is
// not a Node2D.
Vector2 NavigationAgent2D::agent_position() const {
	const Node2D *parent = Object::cast_to<Node2D>(get_parent());
	return parent ? parent->get_global_position() : Vector2();
}

void NavigationAgent2D::plan_if_stale() {
	if (!path_stale) {
		return;
	}
	path_stale = false;
	path_index = 0;
	path.clear();
	if (SceneTree *tree = get_tree()) {
		path = tree->_world2d()->plan_path(agent_position(), target_position);
	}
}

void NavigationAgent2D::update_progress() {
	if (!target_set || finished) {
		return;
	}
	plan_if_stale();
	const Vector2 position = agent_position();
	// Being close enough to the target finishes the navigation even when path points remain.
	if (distance_to_target() <= target_desired_distance) {
		target_reached = true;
		finished = true;
	}
	if (path.empty()) {
		finished = true;
		return;
	}
	// One call may pass several points, but only in order: a later point that happens to be near
	// is not skipped to.
	while (path_index < path.size() && position.distance_to(path[path_index]) <= path_desired_distance) {
		path_index++;
	}
	if (path_index >= path.size() || position.distance_to(path.back()) <= path_desired_distance) {
		finished = true;
	}
}

// A finished agent gets its own position back, so the direction to the next point is zero.
Vector2 NavigationAgent2D::get_next_path_position() {
	update_progress();
	if (finished || path_index >= path.size()) {
		return agent_position();
	}
	return path[path_index];
}

double NavigationAgent2D::distance_to_target() const {
	return agent_position().distance_to(target_position);
}

bool NavigationAgent2D::is_target_reached() const {
	// The stored flag keeps the answer true after the agent moves away, until a new target is set.
	// The distance test covers an agent whose progress has not been updated yet.
	return target_set && (target_reached || distance_to_target() <= target_desired_distance);
}

bool NavigationAgent2D::is_target_reachable() {
	reachability_queries++;
	if (!target_set) {
		return true;
	}
	plan_if_stale();
	// With a desired distance of 10, a path that ends 20 pixels from the target counts as not
	// reaching it.
	return !path.empty() && path.back().distance_to(target_position) <= target_desired_distance;
}

bool NavigationAgent2D::is_navigation_finished() {
	update_progress();
	return finished;
}

Vector2 NavigationAgent2D::get_final_position() {
	plan_if_stale();
	return path.empty() ? agent_position() : path.back();
}

const std::vector<Vector2> &NavigationAgent2D::_offline_path() {
	plan_if_stale();
	return path;
}

bool NavigationAgent2D::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "path_desired_distance") {
		return offline_detail::read_real(p_value, path_desired_distance);
	}
	if (p_name == "target_desired_distance") {
		return offline_detail::read_real(p_value, target_desired_distance);
	}
	if (p_name == "target_position") {
		if (p_value.get_type() != Variant::VECTOR2) {
			return false;
		}
		// Goes through the setter so that the old path and the finished state are dropped too.
		set_target_position(p_value);
		return true;
	}
	return Node::_offline_set(p_name, p_value);
}

bool NavigationAgent2D::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "path_desired_distance") {
		r_value = path_desired_distance;
		return true;
	}
	if (p_name == "target_desired_distance") {
		r_value = target_desired_distance;
		return true;
	}
	if (p_name == "target_position") {
		r_value = target_position;
		return true;
	}
	return Node::_offline_get(p_name, r_value);
}

} // namespace godot
