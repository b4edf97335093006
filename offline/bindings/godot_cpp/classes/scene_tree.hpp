// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/scene_tree.hpp>.
#pragma once

#include <godot_cpp/classes/main_loop.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <memory>
#include <vector>

namespace godot {

namespace offline_detail {
class TreeWorld;
} // namespace offline_detail

class SceneTree : public MainLoop {
	GDEXTENSION_CLASS(SceneTree, MainLoop)

public:
	SceneTree();
	~SceneTree() override;

	Window *get_root() const { return root; }
	void set_pause(bool p_enable) { paused = p_enable; }
	bool is_paused() const { return paused; }
	Ref<SceneTreeTimer> create_timer(double p_time_sec, bool p_process_always = true, bool p_process_in_physics = false,
			bool p_ignore_time_scale = false);
	int64_t get_frame() const { return frame; }
	void quit(int32_t p_exit_code = 0);
	Node *get_current_scene() const { return current_scene; }
	void set_current_scene(Node *p_scene) { current_scene = p_scene; }

protected:
	static void _bind_methods();

private:
	friend class SceneAccess;

	// The main loop, driven through the offline engine's harness (offline/harness.hpp).
	// One frame of p_real_seconds: physics ticks at the fixed rate, then one process step.
	void run_frame(double p_real_seconds);
	void physics_tick();
	void process_step(double p_real_seconds);
	void flush_deferred();

	Window *root = nullptr;
	Node *current_scene = nullptr;
	offline_detail::TreeWorld *world = nullptr; // the tree's own, freed with it
	std::vector<Ref<SceneTreeTimer>> timers;
	// The nodes whose classes override _process, and those that override _physics_process, in
	// tree order; rebuilt after the tree changes, never during a walk.
	std::vector<std::pair<Node *, uint64_t>> process_nodes;
	std::vector<std::pair<Node *, uint64_t>> physics_nodes;
	bool nodes_dirty = true;
	bool walking = false;
	bool paused = false;
	bool quit_requested = false;
	int32_t exit_code = 0;
	int64_t frame = 0;
	int64_t physics_frames = 0;
	double physics_accumulator = 0;
	double simulated_time = 0;

	void refresh_frame_lists();
	template <typename Call>
	void walk(const std::vector<std::pair<Node *, uint64_t>> &p_nodes, bool (Node::*p_enabled)() const, Call p_call);
	void process_timers(bool p_physics, double p_delta);
};

} // namespace godot
