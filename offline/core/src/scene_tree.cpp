/*
 * Builds a tree around a root Window and drives its main loop: run_frame turns elapsed time into
 * fixed physics ticks, then makes one process step. Both kinds of step refresh the cached node
 * lists, walk their own list, run deferred calls and advance the timers of their kind. The lists
 * pair raw node pointers with instance ids, so that a walk can tell when a node is gone.
 */
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <core/class_info.hpp>
#include <core/class_registration.hpp>
#include <core/deferred_queues.hpp>
#include <core/scene_access.hpp>
#include <core/tree_world.hpp>

namespace godot {

SceneTree::SceneTree() {
	offline_detail::register_engine_classes();
	world = offline_detail::create_tree_world();
	root = memnew(Window);
	root->set_name("root");
	SceneAccess::set_tree(root, this);
}

SceneTree::~SceneTree() {
	offline_detail::flush_delete_queue();
	Window *doomed = root;
	// Cleared before the delete, so code run by the dying nodes finds a null root and not a
	// half-destroyed window.
	root = nullptr;
	memdelete(doomed);
	timers.clear();
	offline_detail::clear_deferred_calls();
	// Deleted after the nodes, so it outlives them.
	delete world;
}

void SceneTree::_bind_methods() {
	ClassDB::add_signal("SceneTree", MethodInfo("process_frame"));
	ClassDB::add_signal("SceneTree", MethodInfo("physics_frame"));
}

Ref<SceneTreeTimer> SceneTree::create_timer(
		double p_time_sec, bool p_process_always, bool p_process_in_physics, bool p_ignore_time_scale) {
	Ref<SceneTreeTimer> timer;
	timer.instantiate();
	timer->set_time_left(p_time_sec);
	timer->process_always = p_process_always;
	timer->process_in_physics = p_process_in_physics;
	timer->ignore_time_scale = p_ignore_time_scale;
	// The tree keeps its own reference, so the timer still runs when the caller drops the returned
	// one.
	timers.push_back(timer);
	return timer;
}

void SceneTree::quit(int32_t p_exit_code) {
	quit_requested = true;
	exit_code = p_exit_code;
}

void SceneTree::flush_deferred() {
	offline_detail::flush_deferred_calls();
}

void SceneTree::refresh_frame_lists() {
	// A rebuild during a walk would change the vector being walked, so the dirty flag stays set
	// until a later call.
	if (!nodes_dirty || walking) {
		return;
	}
	process_nodes.clear();
	physics_nodes.clear();
	std::vector<Node *> stack { root };
	while (!stack.empty()) {
		Node *n = stack.back();
		stack.pop_back();
		// A class the database does not know might override either.
		const offline_detail::ClassInfo *info = offline_detail::class_of(n);
		const uint32_t callbacks = info ? info->frame_callbacks : 3u;
		if (callbacks & 1u) {
			process_nodes.emplace_back(n, n->get_instance_id());
		}
		if (callbacks & 2u) {
			physics_nodes.emplace_back(n, n->get_instance_id());
		}
		const auto &kids = SceneAccess::children(n);
		// Pushed in reverse so that the first child is popped first. A root with children A and B,
		// where A has child C, is listed as root, A, C, B.
		for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
			stack.push_back(*it);
		}
	}
	nodes_dirty = false;
}

// Walks a list as it stood when the walk began: callbacks may free nodes (skipped by id) or
// add them (walked from the next frame on), and the list is not rebuilt meanwhile.
template <typename Call>
void SceneTree::walk(
		const std::vector<std::pair<Node *, uint64_t>> &p_nodes, bool (Node::*p_enabled)() const, Call p_call) {
	walking = true;
	const size_t count = p_nodes.size();
	for (size_t i = 0; i < count; i++) {
		const auto [node, id] = p_nodes[i];
		// The id check comes first because the pointer may dangle. It also catches a new object at
		// the old address, which has another id.
		if (ObjectDB::get_instance(id) != node || node->get_tree() != this) {
			continue;
		}
		// Asked just before each call, so a callback that pauses the tree or turns off a later
		// node's processing takes effect within the same walk.
		if ((node->*p_enabled)() && SceneAccess::can_process(node, paused)) {
			p_call(node);
		}
	}
	walking = false;
}

// At 60 ticks a second, a 0.05 s frame runs 3 ticks; a 0.2 s frame owes 12, runs 8 and drops the
// rest. A remainder shorter than a tick carries over to the next frame. The 1e-12 tolerance keeps
// rounding from delaying a tick that is due.
void SceneTree::run_frame(double p_real_seconds) {
	const Engine *engine = Engine::get_singleton();
	double tick = 1.0 / engine->get_physics_ticks_per_second();
	physics_accumulator += p_real_seconds;
	int steps = 0;
	// Up to 8 ticks a frame, as the engine allows; a slower frame loses the rest.
	while (physics_accumulator >= tick - 1e-12 && steps < 8) {
		physics_accumulator -= tick;
		physics_tick();
		steps++;
	}
	if (steps == 8 && physics_accumulator > tick) {
		physics_accumulator = 0;
	}
	process_step(p_real_seconds);
}

void SceneTree::physics_tick() {
	Engine *engine = Engine::get_singleton();
	double unscaled = 1.0 / engine->get_physics_ticks_per_second();
	// Time scale changes the delta that nodes see, not the number of ticks.
	double delta = unscaled * engine->get_time_scale();
	if (world) {
		world->physics_step(this);
	}
	refresh_frame_lists();
	walk(physics_nodes, &Node::is_physics_processing, [delta](Node *p_node) { p_node->_physics_process(delta); });
	flush_deferred();
	process_timers(true, unscaled);
	physics_frames++;
}

void SceneTree::process_step(double p_real_seconds) {
	double delta = p_real_seconds * Engine::get_singleton()->get_time_scale();
	static const StringName process_frame("process_frame");
	emit_signal(process_frame);
	flush_deferred();
	// Refreshed after the signal and the deferred calls, since either may change the tree.
	refresh_frame_lists();
	walk(process_nodes, &Node::is_processing, [delta](Node *p_node) { p_node->_process(delta); });
	flush_deferred();
	offline_detail::flush_delete_queue();
	process_timers(false, p_real_seconds);
	frame++;
	simulated_time += p_real_seconds;
}

void SceneTree::process_timers(bool p_physics, double p_unscaled) {
	double scaled = p_unscaled * Engine::get_singleton()->get_time_scale();
	// Fixed at the start, so timers created by a timeout handler first count down in a later pass.
	size_t count = timers.size();
	std::vector<SceneTreeTimer *> fired;
	for (size_t i = 0; i < count && i < timers.size(); i++) {
		// A copy of the reference, because a handler that creates a timer may reallocate the
		// vector.
		Ref<SceneTreeTimer> timer = timers[i];
		if (timer->process_in_physics != p_physics || (paused && !timer->process_always)) {
			continue;
		}
		// With time scale 2 and a 0.1 s step, a timer loses 0.2 s, or 0.1 s if it ignores the
		// scale.
		double left = timer->get_time_left() - (timer->ignore_time_scale ? p_unscaled : scaled);
		timer->set_time_left(left);
		if (left <= 0) {
			fired.push_back(timer.ptr());
			static const StringName timeout("timeout");
			timer->emit_signal(timeout);
		}
	}
	// Fired timers are removed only now, so that the indices above stay valid.
	for (SceneTreeTimer *timer : fired) {
		for (auto it = timers.begin(); it != timers.end(); ++it) {
			if (it->ptr() == timer) {
				timers.erase(it);
				break;
			}
		}
	}
}

} // namespace godot
