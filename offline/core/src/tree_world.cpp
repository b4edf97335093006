/*
 * Holds the one factory that supplies a tree's world; while none is set, creation yields null.
 */
#include <core/tree_world.hpp>

namespace godot::offline_detail {

namespace {
TreeWorldFactory tree_world_factory = nullptr;
} // namespace

void set_tree_world_factory(TreeWorldFactory p_factory) {
	tree_world_factory = p_factory;
}

TreeWorld *create_tree_world() {
	return tree_world_factory ? tree_world_factory() : nullptr;
}

} // namespace godot::offline_detail
