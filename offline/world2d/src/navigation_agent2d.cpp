// The agents that follow paths planned on the tree's navigation map.
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <offline/navigation.hpp>

#include <core/class_info.hpp>
#include <core/property_row.hpp>

#include "world2d.hpp"
#include "world2d_access.hpp"

namespace godot {

void NavigationAgent2D::set_target_position(const Vector2 &p_position) {
	target_position = p_position;
	target_set = true;
	path_stale = true;
	finished = false;
	target_reached = false;
	path.clear();
	path_index = 0;
	progress_current = false;
}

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
		path = offline_detail::world_of(tree)->plan_path(agent_position(), target_position);
	}
}

// A worker asks twice a tick (finished? then the next point) from the same position: the
// second answer is the first's, so it is not worked out again.
void NavigationAgent2D::update_progress() {
	if (!target_set || finished) {
		return;
	}
	plan_if_stale();
	const Vector2 position = agent_position();
	if (progress_current && position == progress_position) {
		return;
	}
	progress_current = true;
	progress_position = position;
	// Godot's agent has nothing to follow on an empty path (no walkable cells, a start or
	// target that is not finite): it never finishes nor reaches its target, even standing on
	// it, and its next position is where it stands.
	if (path.empty()) {
		return;
	}
	if (position.distance_to(target_position) <= target_desired_distance) {
		target_reached = true;
		finished = true;
	}
	while (path_index < path.size() && position.distance_to(path[path_index]) <= path_desired_distance) {
		path_index++;
	}
	if (path_index >= path.size() || position.distance_to(path.back()) <= path_desired_distance) {
		finished = true;
	}
}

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

// Not before a path is planned, and never on an empty one.
bool NavigationAgent2D::is_target_reached() const {
	return target_set && (target_reached || (!path.empty() && distance_to_target() <= target_desired_distance));
}

bool NavigationAgent2D::is_target_reachable() {
	reachability_queries++;
	if (!target_set) {
		return true;
	}
	plan_if_stale();
	return !path.empty() && path.back().distance_to(target_position) <= target_desired_distance;
}

bool NavigationAgent2D::is_navigation_finished() {
	update_progress();
	return finished;
}

Vector2 NavigationAgent2D::get_final_position() {
	plan_if_stale();
	return path.empty() ? Vector2() : path.back(); // the engine's answer for no path, too
}

const std::vector<Vector2> &NavigationAgent2D::planned_path() {
	plan_if_stale();
	return path;
}

void NavigationAgent2D::_bind_methods() {
	using namespace offline_detail;
	add_property<&NavigationAgent2D::get_path_desired_distance, &NavigationAgent2D::set_path_desired_distance,
			RealNumber>("NavigationAgent2D", PropertyInfo(Variant::FLOAT, "path_desired_distance"));
	add_property<&NavigationAgent2D::get_target_desired_distance, &NavigationAgent2D::set_target_desired_distance,
			RealNumber>("NavigationAgent2D", PropertyInfo(Variant::FLOAT, "target_desired_distance"));
	add_property<&NavigationAgent2D::get_target_position, &NavigationAgent2D::set_target_position,
			OfType<Variant::VECTOR2>>("NavigationAgent2D", PropertyInfo(Variant::VECTOR2, "target_position"));
}

} // namespace godot

namespace offline {

const std::vector<godot::Vector2> &planned_path(godot::NavigationAgent2D *p_agent) {
	return godot::World2DAccess::planned_path(p_agent);
}

int64_t reachability_queries(const godot::NavigationAgent2D *p_agent) {
	return godot::World2DAccess::reachability_queries(p_agent);
}

} // namespace offline
