// The engine's side of its classes: what the engine itself reads and drives in them, and the
// bindings' headers leave out. Every engine class befriends OfflineEngine for this.
#pragma once

#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <functional>
#include <vector>

namespace godot {

class OfflineEngine {
public:
	// Sends an engine notification, which classes receive through a protected member.
	static void notify(Object *p_object, int p_what, bool p_reversed = false) {
		p_object->_notificationv(p_what, p_reversed);
	}

	static const std::vector<Node *> &children(const Node *p_node) { return p_node->children; }
	static bool can_process(const Node *p_node, bool p_paused) { return p_node->can_process(p_paused); }
	static void set_tree(Node *p_node, SceneTree *p_tree) { p_node->set_tree(p_tree); }

	static offline_detail::World2D *world(const SceneTree *p_tree) { return p_tree->world.get(); }
	static void tree_changed(SceneTree *p_tree) { p_tree->nodes_dirty = true; }
	static void run_frame(SceneTree *p_tree, double p_real_seconds) { p_tree->run_frame(p_real_seconds); }
	static void physics_tick(SceneTree *p_tree) { p_tree->physics_tick(); }
	static void process_step(SceneTree *p_tree, double p_real_seconds) { p_tree->process_step(p_real_seconds); }
	static bool quit_requested(const SceneTree *p_tree) { return p_tree->quit_requested; }
	static int32_t exit_code(const SceneTree *p_tree) { return p_tree->exit_code; }
	static int64_t physics_frames(const SceneTree *p_tree) { return p_tree->physics_frames; }
	static double simulated_time(const SceneTree *p_tree) { return p_tree->simulated_time; }
	static size_t timer_count(const SceneTree *p_tree) { return p_tree->timers.size(); }

	static void set_factory(PackedScene *p_scene, std::function<Node *()> p_factory) {
		p_scene->factory = std::move(p_factory);
	}
	static void set_editor_hint(Engine *p_engine, bool p_enabled) { p_engine->editor_hint = p_enabled; }
};

} // namespace godot
