// The seam between a scene tree and the world its nodes live in: the core runs the world's
// step at each physics tick, before any _physics_process, and knows nothing else of it. The
// part that models the world installs its factory when the engine starts.
#pragma once

namespace godot {
class SceneTree;
} // namespace godot

namespace godot::offline_detail {

class TreeWorld {
public:
	virtual ~TreeWorld() = default;
	virtual void physics_step(SceneTree *p_tree) = 0;
};

using TreeWorldFactory = TreeWorld *(*)();
void set_tree_world_factory(TreeWorldFactory p_factory);
// The world for a new tree, or null while no factory is installed.
TreeWorld *create_tree_world();

} // namespace godot::offline_detail
