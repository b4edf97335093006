// The 2D world's per-tick overlap pass: the areas' circles, which of them meet, and the
// area_entered / area_exited reports that follow.
#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <core/object_access.hpp>
#include <core/scene_access.hpp>

#include "world2d.hpp"
#include "world2d_access.hpp"

#include <algorithm>
#include <cmath>

namespace godot {

namespace offline_detail {

namespace {

void insert_sorted(std::vector<uint64_t> &r_ids, uint64_t p_id) {
	auto it = std::lower_bound(r_ids.begin(), r_ids.end(), p_id);
	if (it == r_ids.end() || *it != p_id) {
		r_ids.insert(it, p_id);
	}
}

void erase_sorted(std::vector<uint64_t> &r_ids, uint64_t p_id) {
	auto it = std::lower_bound(r_ids.begin(), r_ids.end(), p_id);
	if (it != r_ids.end() && *it == p_id) {
		r_ids.erase(it);
	}
}

bool by_instance_id(const Area2D *p_a, const Area2D *p_b) {
	return p_a->get_instance_id() < p_b->get_instance_id();
}

// A handler may have freed either area; ids are never reused, pointers may be.
bool still_alive(const OverlapScratch::Report &p_report) {
	return p_report.other_pointer && ObjectDB::get_instance(p_report.area) == p_report.area_pointer &&
		   ObjectDB::get_instance(p_report.other) == p_report.other_pointer;
}

} // namespace

void World2D::add_area(Area2D *p_area) {
	areas.insert(std::lower_bound(areas.begin(), areas.end(), p_area, by_instance_id), p_area);
}

void World2D::remove_area(Area2D *p_area) {
	auto it = std::lower_bound(areas.begin(), areas.end(), p_area, by_instance_id);
	if (it == areas.end() || *it != p_area) {
		return;
	}
	areas.erase(it);
	removals++;

	const uint64_t id = p_area->get_instance_id();
	std::vector<OverlapScratch::Report> reports;
	for (uint64_t detector_id : World2DAccess::detected_by(p_area)) {
		if (Area2D *detector = ObjectDB::get_instance<Area2D>(detector_id)) {
			erase_sorted(World2DAccess::overlaps(detector), id);
			reports.push_back({ detector_id, id, detector, p_area, false });
		}
	}
	for (uint64_t other_id : World2DAccess::overlaps(p_area)) {
		if (Area2D *other = ObjectDB::get_instance<Area2D>(other_id)) {
			erase_sorted(World2DAccess::detected_by(other), id);
			reports.push_back({ id, other_id, p_area, other, false });
		}
	}
	World2DAccess::detected_by(p_area).clear();
	World2DAccess::overlaps(p_area).clear();
	emit_exits(reports);
}

namespace {

// The exact class is checked first: a virtual call and a pointer compare instead of a
// dynamic_cast for every child of every area, every tick.
template <typename T, typename From> const T *fast_cast(const From *p_object) {
	if (!p_object) {
		return nullptr;
	}
	if (ObjectAccess::class_name(p_object) == T::get_class_static()) {
		return static_cast<const T *>(p_object);
	}
	return Object::cast_to<T>(p_object);
}

} // namespace

// Shapes are the area's own CollisionShape2D children; positions are offsets only, so a
// shape's centre is the area's global position plus its own.
void World2D::collect_circles() {
	OverlapScratch &s = scratch;
	s.areas = areas;
	s.area_ids.clear();
	s.circles.clear();
	for (size_t i = 0; i < s.areas.size(); i++) {
		s.area_ids.push_back(s.areas[i]->get_instance_id());
		const Vector2 origin = s.areas[i]->get_global_position();
		const uint32_t layer = s.areas[i]->get_collision_layer();
		const uint32_t mask = s.areas[i]->get_collision_mask();
		for (const Node *child : SceneAccess::children(s.areas[i])) {
			const CollisionShape2D *shape_node = fast_cast<CollisionShape2D>(child);
			if (!shape_node || shape_node->is_disabled()) {
				continue;
			}
			const CircleShape2D *circle = fast_cast<CircleShape2D>(World2DAccess::shape(shape_node));
			if (!circle) {
				continue;
			}
			const Vector2 centre = origin + shape_node->get_position();
			const real_t radius = real_t(circle->get_radius());
			// A shape that is nowhere, or of no finite size, overlaps nothing.
			if (std::isfinite(centre.x) && std::isfinite(centre.y) && std::isfinite(radius)) {
				s.circles.push_back({ centre, radius, int32_t(i), layer, mask });
			}
		}
	}
}

// Buckets the circles in a uniform grid over their bounding box, with cells at least as wide
// as the largest circle, so that only circles in neighbouring cells can touch. The grid is
// sized in double: the circles may lie as far apart as a float reaches.
void World2D::find_detections() {
	OverlapScratch &s = scratch;
	s.detections.clear();
	if (s.circles.empty()) {
		return;
	}
	double largest = 0;
	Vector2 low = s.circles[0].centre, high = low;
	for (const OverlapScratch::Circle &c : s.circles) {
		largest = std::max(largest, double(c.radius));
		low = Vector2(std::min(low.x, c.centre.x), std::min(low.y, c.centre.y));
		high = Vector2(std::max(high.x, c.centre.x), std::max(high.y, c.centre.y));
	}
	const double width = double(high.x) - double(low.x), height = double(high.y) - double(low.y);
	double cell_size = std::max(2 * largest, 1.0);
	// Far-flung areas would make a huge sparse grid: coarser cells keep it near their number.
	const double most_cells = 4.0 * double(s.circles.size()) + 16;
	while ((std::floor(width / cell_size) + 1) * (std::floor(height / cell_size) + 1) > most_cells) {
		cell_size *= 2;
	}
	const int64_t columns = int64_t(width / cell_size) + 1, rows = int64_t(height / cell_size) + 1;
	s.cell_start.assign(size_t(columns * rows + 1), 0);
	s.circle_cell.resize(s.circles.size());
	for (size_t i = 0; i < s.circles.size(); i++) {
		const int64_t column = int64_t((double(s.circles[i].centre.x) - double(low.x)) / cell_size);
		const int64_t row = int64_t((double(s.circles[i].centre.y) - double(low.y)) / cell_size);
		s.circle_cell[i] = int32_t(row * columns + column);
		s.cell_start[size_t(s.circle_cell[i]) + 1]++;
	}
	for (size_t c = 1; c < s.cell_start.size(); c++) {
		s.cell_start[c] += s.cell_start[c - 1];
	}
	s.cell_fill.assign(s.cell_start.begin(), s.cell_start.end() - 1);
	// A copy of the circles cell by cell keeps the inner loop on contiguous memory.
	s.by_cell.resize(s.circles.size());
	for (size_t i = 0; i < s.circles.size(); i++) {
		s.by_cell[size_t(s.cell_fill[size_t(s.circle_cell[i])]++)] = s.circles[i];
	}
	// Each pair of circles is tested once, in its own cell or against the four cells after it,
	// and gives a detection for each side whose mask meets the other's layer.
	auto test_pair = [&s](const OverlapScratch::Circle &p_a, const OverlapScratch::Circle &p_b) {
		if (p_a.owner == p_b.owner) {
			return;
		}
		const real_t reach = p_a.radius + p_b.radius;
		if ((p_a.centre - p_b.centre).length_squared() >= reach * reach) {
			return;
		}
		if (p_a.mask & p_b.layer) {
			s.detections.emplace_back(p_a.owner, p_b.owner);
		}
		if (p_b.mask & p_a.layer) {
			s.detections.emplace_back(p_b.owner, p_a.owner);
		}
	};
	constexpr int64_t FORWARD[4][2] = { { 0, 1 }, { 1, -1 }, { 1, 0 }, { 1, 1 } }; // (row, column) steps
	for (int64_t row = 0; row < rows; row++) {
		for (int64_t column = 0; column < columns; column++) {
			const size_t cell = size_t(row * columns + column);
			for (int32_t k = s.cell_start[cell]; k < s.cell_start[cell + 1]; k++) {
				const OverlapScratch::Circle &a = s.by_cell[size_t(k)];
				for (int32_t j = k + 1; j < s.cell_start[cell + 1]; j++) {
					test_pair(a, s.by_cell[size_t(j)]);
				}
				for (const auto &step : FORWARD) {
					const int64_t r = row + step[0], c = column + step[1];
					if (r >= rows || c < 0 || c >= columns) {
						continue;
					}
					const size_t other = size_t(r * columns + c);
					for (int32_t j = s.cell_start[other]; j < s.cell_start[other + 1]; j++) {
						test_pair(a, s.by_cell[size_t(j)]);
					}
				}
			}
		}
	}
	group_detections();
}

// Orders the detections by detector, then by detected area, in linear time (two stable
// counting passes), and drops the repeats that areas with several shapes give.
void World2D::group_detections() {
	OverlapScratch &s = scratch;
	const size_t area_count = s.areas.size();
	auto counting_pass = [&](const std::vector<std::pair<int32_t, int32_t>> &p_from,
								 std::vector<std::pair<int32_t, int32_t>> &r_to, bool p_by_detector) {
		s.group_start.assign(area_count + 1, 0);
		for (const auto &detection : p_from) {
			s.group_start[size_t(p_by_detector ? detection.first : detection.second) + 1]++;
		}
		for (size_t a = 1; a <= area_count; a++) {
			s.group_start[a] += s.group_start[a - 1];
		}
		r_to.resize(p_from.size());
		for (const auto &detection : p_from) {
			r_to[size_t(s.group_start[size_t(p_by_detector ? detection.first : detection.second)]++)] = detection;
		}
	};
	counting_pass(s.detections, s.detections_by_detected, false);
	counting_pass(s.detections_by_detected, s.detections, true);
	s.detections.erase(std::unique(s.detections.begin(), s.detections.end()), s.detections.end());
}

// Compares each area's new overlaps with its previous ones. The lists change only as each
// report is delivered, so that they always match what the handlers have been told.
void World2D::update_overlaps() {
	OverlapScratch &s = scratch;
	s.reports.clear();
	size_t next = 0;
	for (size_t i = 0; i < s.areas.size(); i++) {
		Area2D *area = s.areas[i];
		const uint64_t id = s.area_ids[i];
		s.current.clear();
		s.current_areas.clear();
		for (; next < s.detections.size() && s.detections[next].first == int32_t(i); next++) {
			s.current.push_back(s.area_ids[size_t(s.detections[next].second)]);
			s.current_areas.push_back(s.areas[size_t(s.detections[next].second)]);
		}
		const std::vector<uint64_t> &previous = World2DAccess::overlaps(area);
		if (previous == s.current) {
			continue;
		}
		size_t p = 0, c = 0;
		while (p < previous.size() || c < s.current.size()) {
			if (c == s.current.size() || (p < previous.size() && previous[p] < s.current[c])) {
				s.reports.push_back({ id, previous[p], area, area_with_id(previous[p]), false });
				p++;
			} else if (p == previous.size() || s.current[c] < previous[p]) {
				s.reports.push_back({ id, s.current[c], area, s.current_areas[c], true });
				c++;
			} else {
				p++;
				c++;
			}
		}
	}
}

// Handlers may free areas, move them out of the tree or back in; a report whose areas are gone,
// or no longer in this world, or whose change already happened, is dropped.
void World2D::deliver_reports(std::vector<OverlapScratch::Report> &p_reports) {
	// Until an area leaves, every area of the reports is alive and in this world.
	const uint64_t removals_before = removals;
	for (const OverlapScratch::Report &report : p_reports) {
		Area2D *area = report.area_pointer;
		Area2D *other = report.other_pointer;
		const bool valid = removals == removals_before || (still_alive(report) && holds(area) && holds(other));
		if (!valid || area->overlaps_area(other) == report.entered) {
			continue;
		}
		if (report.entered) {
			insert_sorted(World2DAccess::overlaps(area), report.other);
			insert_sorted(World2DAccess::detected_by(other), report.area);
		} else {
			erase_sorted(World2DAccess::overlaps(area), report.other);
			erase_sorted(World2DAccess::detected_by(other), report.area);
		}
		area->emit_signal(report.entered ? "area_entered" : "area_exited", other);
	}
}

// The exits of an area that left the world: the lists were already cleared.
void World2D::emit_exits(const std::vector<OverlapScratch::Report> &p_reports) {
	for (const OverlapScratch::Report &report : p_reports) {
		if (still_alive(report)) {
			report.area_pointer->emit_signal("area_exited", report.other_pointer);
		}
	}
}

// Every area an overlap list names is in the world: a leaving area is taken out of the lists.
Area2D *World2D::area_with_id(uint64_t p_id) const {
	const OverlapScratch &s = scratch;
	auto it = std::lower_bound(s.area_ids.begin(), s.area_ids.end(), p_id);
	if (it != s.area_ids.end() && *it == p_id) {
		return s.areas[size_t(it - s.area_ids.begin())];
	}
	return ObjectDB::get_instance<Area2D>(p_id);
}

bool World2D::holds(const Area2D *p_area) const {
	auto it = std::lower_bound(areas.begin(), areas.end(), p_area, by_instance_id);
	return it != areas.end() && *it == p_area;
}

void World2D::physics_step(SceneTree *) {
	collect_circles();
	find_detections();
	update_overlaps();
	std::vector<OverlapScratch::Report> reports;
	reports.swap(scratch.reports);
	deliver_reports(reports);
	reports.clear();
	scratch.reports.swap(reports);
}

} // namespace offline_detail

} // namespace godot
