// Areas and their circle shapes, and the per-tick overlap pass of the 2D world.
#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include "world2d.hpp"

#include <algorithm>
#include <cmath>

namespace godot {

bool CircleShape2D::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "radius") {
		return offline_detail::read_real(p_value, radius);
	}
	return Shape2D::_offline_set(p_name, p_value);
}

bool CircleShape2D::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "radius") {
		r_value = radius;
		return true;
	}
	return Shape2D::_offline_get(p_name, r_value);
}

bool CollisionShape2D::_offline_set(const StringName &p_name, const Variant &p_value) {
	if (p_name == "shape") {
		Object *object = p_value;
		// An object variant holding null passes and clears the shape; an object of another class
		// is refused and the old shape stays.
		if (p_value.get_type() != Variant::OBJECT || (object && !Object::cast_to<Shape2D>(object))) {
			return false;
		}
		shape = Ref<Shape2D>(p_value);
		return true;
	}
	if (p_name == "disabled") {
		if (p_value.get_type() != Variant::BOOL) {
			return false;
		}
		disabled = bool(p_value);
		return true;
	}
	return Node2D::_offline_set(p_name, p_value);
}

bool CollisionShape2D::_offline_get(const StringName &p_name, Variant &r_value) const {
	if (p_name == "shape") {
		r_value = shape;
		return true;
	}
	if (p_name == "disabled") {
		r_value = disabled;
		return true;
	}
	return Node2D::_offline_get(p_name, r_value);
}

TypedArray<Area2D> Area2D::get_overlapping_areas() const {
	TypedArray<Area2D> result;
	for (uint64_t id : overlaps) {
		if (Area2D *area = ObjectDB::get_instance<Area2D>(id)) {
			result.push_back(area);
		}
	}
	return result;
}

bool Area2D::overlaps_area(Node *p_area) const {
	// The binary search needs the ids in ascending order, which update_overlaps and erase_sorted
	// keep up.
	return p_area && std::binary_search(overlaps.begin(), overlaps.end(), p_area->get_instance_id());
}

void Area2D::_offline_enter_tree() { get_tree()->_world2d()->add_area(this); }

// Leaving the tree reports the ended overlaps at once, within this call, not at the next physics
// step.
void Area2D::_offline_exit_tree() { get_tree()->_world2d()->remove_area(this); }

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

// Packs two cell numbers into one sortable key, x in the upper half and y in the lower: (1, 2)
// gives 0x100000002. Without the mask the sign bits of a negative y would change the x half.
int64_t cell_key(int64_t p_x, int64_t p_y) { return (p_x << 32) ^ (p_y & 0xffffffff); }

} // namespace

void World2D::add_area(Area2D *p_area) {
	p_area->_offline_world_index = int64_t(areas.size());
	areas.push_back(p_area);
}

void World2D::remove_area(Area2D *p_area) {
	const int64_t index = p_area->_offline_world_index;
	// An area that is not registered, or was removed already, has no matching slot, and nothing is
	// done.
	if (index < 0 || index >= int64_t(areas.size()) || areas[size_t(index)] != p_area) {
		return;
	}
	// Fills the gap with the last area: removing slot 1 of 5 moves slot 4 there. The moved area
	// may be p_area itself, so the -1 has to be set last.
	areas[size_t(index)] = areas.back();
	areas[size_t(index)]->_offline_world_index = index;
	areas.pop_back();
	p_area->_offline_world_index = -1;

	const uint64_t id = p_area->get_instance_id();
	std::vector<OverlapScratch::Report> reports;
	// _offline_detected_by mirrors _offline_overlaps: it holds the areas that have this one among
	// their overlaps. Both are undone, since masks can make an overlap one-sided.
	for (uint64_t detector_id : p_area->_offline_detected_by()) {
		if (Area2D *detector = ObjectDB::get_instance<Area2D>(detector_id)) {
			erase_sorted(detector->_offline_overlaps(), id);
			reports.push_back({ detector_id, id, false });
		}
	}
	for (uint64_t other_id : p_area->_offline_overlaps()) {
		if (Area2D *other = ObjectDB::get_instance<Area2D>(other_id)) {
			erase_sorted(other->_offline_detected_by(), id);
			reports.push_back({ id, other_id, false });
		}
	}
	// Emptied before the signals go out, because emit_reports drops an exit whose overlap still
	// stands.
	p_area->_offline_detected_by().clear();
	p_area->_offline_overlaps().clear();
	emit_reports(reports);
}

void World2D::collect_circles() {
	OverlapScratch &s = scratch;
	// Sorts a copy, because areas must keep the order of the stored world indices. In the copy,
	// index order equals id order, on which update_overlaps relies. Areas without circles stay in,
	// so that their old overlaps can end.
	s.areas = areas;
	std::sort(s.areas.begin(), s.areas.end(),
			[](const Area2D *a, const Area2D *b) { return a->get_instance_id() < b->get_instance_id(); });
	s.circles.clear();
	for (size_t i = 0; i < s.areas.size(); i++) {
		for (Node *child : s.areas[i]->_children()) {
			CollisionShape2D *shape_node = Object::cast_to<CollisionShape2D>(child);
			if (!shape_node || shape_node->is_disabled()) {
				continue;
			}
			if (const CircleShape2D *circle = Object::cast_to<CircleShape2D>(shape_node->get_shape().ptr())) {
				s.circles.push_back({ shape_node->get_global_position(), real_t(circle->get_radius()), int32_t(i) });
			}
		}
	}
}

// Buckets the circles in a uniform grid whose cells are as wide as the largest circle, so that
// only circles in neighbouring cells can touch.
void World2D::find_detections() {
	OverlapScratch &s = scratch;
	s.detections.clear();
	s.cells.clear();
	real_t largest = 0;
	for (const OverlapScratch::Circle &c : s.circles) {
		largest = std::max(largest, c.radius);
	}
	// Touching centres are less than two largest radii apart, so their cells differ by at most one
	// on each axis. With radii 10 and 6 the cells are 20 wide; centres at x 19 and 34 on one row
	// fall in cells 0 and 1 and are 15 apart, within the reach of 16. The minimum of 1 avoids a
	// division by zero when there is no radius above 0.
	const real_t cell_size = std::max(real_t(2) * largest, real_t(1));
	auto cell_of = [cell_size](real_t p_coordinate) { return int64_t(std::floor(p_coordinate / cell_size)); };
	for (size_t i = 0; i < s.circles.size(); i++) {
		s.cells.emplace_back(cell_key(cell_of(s.circles[i].centre.x), cell_of(s.circles[i].centre.y)), int32_t(i));
	}
	std::sort(s.cells.begin(), s.cells.end());
	for (size_t i = 0; i < s.circles.size(); i++) {
		const OverlapScratch::Circle &a = s.circles[i];
		const int64_t cx = cell_of(a.centre.x), cy = cell_of(a.centre.y);
		for (int64_t dx = -1; dx <= 1; dx++) {
			for (int64_t dy = -1; dy <= 1; dy++) {
				const int64_t key = cell_key(cx + dx, cy + dy);
				// Index 0 is the lowest, so the search lands on the cell's first circle.
				auto it = std::lower_bound(s.cells.begin(), s.cells.end(), std::make_pair(key, int32_t(0)));
				for (; it != s.cells.end() && it->first == key; ++it) {
					const OverlapScratch::Circle &b = s.circles[size_t(it->second)];
					const real_t reach = a.radius + b.radius;
					// Circles that only meet at the edge do not count, nor do two circles of one
					// area.
					if (a.owner != b.owner && (a.centre - b.centre).length_squared() < reach * reach) {
						s.detections.emplace_back(a.owner, b.owner);
					}
				}
			}
		}
	}
	// Every touching pair was seen from both sides; keep the ones the masks allow.
	auto masked_out = [&s](const std::pair<int32_t, int32_t> &p_pair) {
		// One-way, the first area's mask against the second's layer, so A can detect B without B
		// detecting A.
		return (s.areas[size_t(p_pair.first)]->get_collision_mask() &
					   s.areas[size_t(p_pair.second)]->get_collision_layer()) == 0;
	};
	s.detections.erase(std::remove_if(s.detections.begin(), s.detections.end(), masked_out), s.detections.end());
	// Groups the pairs by detecting area for update_overlaps and brings equal pairs together:
	// areas with several circles can touch more than once.
	std::sort(s.detections.begin(), s.detections.end());
	s.detections.erase(std::unique(s.detections.begin(), s.detections.end()), s.detections.end());
}

// Compares each area's new overlaps with its previous ones and records what changed.
void World2D::update_overlaps() {
	OverlapScratch &s = scratch;
	s.reports.clear();
	size_t next = 0;
	for (size_t i = 0; i < s.areas.size(); i++) {
		Area2D *area = s.areas[i];
		const uint64_t id = area->get_instance_id();
		s.current.clear();
		// The pairs are sorted, so one cursor serves all areas and each run yields ascending ids.
		for (; next < s.detections.size() && s.detections[next].first == int32_t(i); next++) {
			s.current.push_back(s.areas[size_t(s.detections[next].second)]->get_instance_id());
		}
		std::vector<uint64_t> &previous = area->_offline_overlaps();
		if (previous == s.current) {
			continue;
		}
		// Merges two ascending lists: previous 3, 5, 9 and current 5, 7, 9 report an exit for 3
		// and an entry for 7.
		size_t p = 0, c = 0;
		while (p < previous.size() || c < s.current.size()) {
			if (c == s.current.size() || (p < previous.size() && previous[p] < s.current[c])) {
				if (Area2D *other = ObjectDB::get_instance<Area2D>(previous[p])) {
					erase_sorted(other->_offline_detected_by(), id);
				}
				s.reports.push_back({ id, previous[p++], false });
			} else if (p == previous.size() || s.current[c] < previous[p]) {
				insert_sorted(ObjectDB::get_instance<Area2D>(s.current[c])->_offline_detected_by(), id);
				s.reports.push_back({ id, s.current[c++], true });
			} else {
				p++;
				c++;
			}
		}
		previous = s.current;
	}
}

void World2D::emit_reports(std::vector<OverlapScratch::Report> &p_reports) {
	for (const OverlapScratch::Report &report : p_reports) {
		Area2D *area = ObjectDB::get_instance<Area2D>(report.area);
		Area2D *other = ObjectDB::get_instance<Area2D>(report.other);
		// A handler earlier in the list may have freed either, or ended the overlap again.
		if (!area || !other || area->overlaps_area(other) != report.entered) {
			continue;
		}
		area->emit_signal(report.entered ? "area_entered" : "area_exited", other);
	}
}

void World2D::physics_step(SceneTree *) {
	collect_circles();
	find_detections();
	update_overlaps();
	std::vector<OverlapScratch::Report> reports;
	// Signals go out once all lists are up to date, and from a local list, so a handler that
	// starts another step cannot change the one being walked. The second swap hands the storage
	// back for reuse.
	reports.swap(scratch.reports);
	emit_reports(reports);
	reports.clear();
	scratch.reports.swap(reports);
}

} // namespace offline_detail

} // namespace godot
