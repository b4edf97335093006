// The engine's side of nodes, scene trees and packed scenes: what the main loop, the readers
// and the harness drive in them, and the bindings' headers leave out.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>

#include <functional>
#include <vector>

namespace godot {

class SceneAccess {
public:
	static const std::vector<Node *> &children(const Node *p_node) { return p_node->children; }
	static bool can_process(const Node *p_node, bool p_paused) { return p_node->can_process(p_paused); }
	static void set_tree(Node *p_node, SceneTree *p_tree) { p_node->set_tree(p_tree); }
	// A scene instance's root may be another scene's instance, holding that one's share already.
	static void add_scene_bytes(Node *p_node, int64_t p_bytes) { p_node->scene_bytes += p_bytes; }

	static offline_detail::TreeWorld *world(const SceneTree *p_tree) { return p_tree->world; }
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
};

} // namespace godot
