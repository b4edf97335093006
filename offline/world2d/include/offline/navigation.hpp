// What tests read of a navigation agent that the bindings do not show.
#pragma once

#include <godot_cpp/variant/vector2.hpp>

#include <cstdint>
#include <vector>

namespace godot {
class NavigationAgent2D;
}

namespace offline {

// The agent's planned path in global coordinates, planned first if due.
const std::vector<godot::Vector2> &planned_path(godot::NavigationAgent2D *p_agent);

// How often is_target_reachable() has been asked of the agent.
int64_t reachability_queries(const godot::NavigationAgent2D *p_agent);

} // namespace offline
