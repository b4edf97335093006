// The 2D world of one scene tree: what the physics step of the offline engine works on.
#pragma once

namespace godot {
class SceneTree;
}

namespace godot::offline_detail {

class World2D {
public:
	static World2D *create();
	virtual ~World2D() = default;
	// Runs the overlap reports of one physics tick.
	virtual void physics_step(SceneTree *p_tree) { (void)p_tree; }
};

} // namespace godot::offline_detail
