/*
 * Declares the timeout signal, which SceneTree emits when a timer runs out.
 */
#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/core/class_db.hpp>

namespace godot {

void SceneTreeTimer::_bind_methods() {
	ClassDB::add_signal("SceneTreeTimer", MethodInfo("timeout"));
}

} // namespace godot
