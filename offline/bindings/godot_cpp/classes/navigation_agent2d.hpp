// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/navigation_agent2d.hpp>.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <vector>

namespace godot {

// Steers its parent Node2D along a path over the walkable tiles of the tree's tile map layers.
// The path is planned once per target, at the first query after the target is set.
class NavigationAgent2D : public Node {
	GDEXTENSION_CLASS(NavigationAgent2D, Node)

public:
	void set_path_desired_distance(double p_desired_distance) {
		path_desired_distance = p_desired_distance;
		progress_current = false;
	}
	double get_path_desired_distance() const { return path_desired_distance; }
	void set_target_desired_distance(double p_desired_distance) {
		target_desired_distance = p_desired_distance;
		progress_current = false;
	}
	double get_target_desired_distance() const { return target_desired_distance; }
	void set_target_position(const Vector2 &p_position);
	Vector2 get_target_position() const { return target_position; }
	Vector2 get_next_path_position();
	double distance_to_target() const;
	bool is_target_reached() const;
	bool is_target_reachable();
	bool is_navigation_finished();
	Vector2 get_final_position();

protected:
	static void _bind_methods();

private:
	friend class World2DAccess;

	double path_desired_distance = 20.0;
	double target_desired_distance = 10.0;
	Vector2 target_position;
	std::vector<Vector2> path;
	size_t path_index = 0;
	bool target_set = false;
	bool path_stale = false;
	bool finished = true;
	bool target_reached = false;
	int64_t reachability_queries = 0;
	// The position the progress along the path was last worked out for, while still current.
	Vector2 progress_position;
	bool progress_current = false;

	Vector2 agent_position() const;
	void plan_if_stale();
	// The planned path in global coordinates, planned first if due.
	const std::vector<Vector2> &planned_path();
	void update_progress();
};

} // namespace godot
