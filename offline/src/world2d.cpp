/*
 * Creates the base World2D on the heap; its physics step does nothing.
 */
#include "world2d.hpp"

#include <godot_cpp/classes/scene_tree.hpp>

namespace godot::offline_detail {

World2D *World2D::create() {
	return new World2D();
}

} // namespace godot::offline_detail
