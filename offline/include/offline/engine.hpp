// The offline engine's side that Godot itself plays: loading an extension through its entry
// function, driving the initialization levels, and what tests read back.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace godot {
class Node;
class Object;
class PackedScene;
class SceneTree;
} // namespace godot

namespace offline {

// The engine's interface lookup, as handed to an entry function.
GDExtensionInterfaceGetProcAddress get_proc_address();
// The engine's handle for a loaded library.
GDExtensionClassLibraryPtr library_handle();

// One extension library as the engine holds it.
class Extension {
public:
	explicit Extension(GDExtensionInitializationFunction p_entry);
	bool loaded() const { return accepted; }
	const GDExtensionInitialization &initialization() const { return init; }
	void initialize(GDExtensionInitializationLevel p_level);
	void deinitialize(GDExtensionInitializationLevel p_level);
	void initialize_all();
	void deinitialize_all();

private:
	GDExtensionInitialization init {};
	bool accepted = false;
	int initialized_up_to = -1;
};

// Registers the engine's own classes once; every entry point below calls it.
void start_engine();

// What the engine has registered and unregistered, in order: "+Class" and "-Class".
std::vector<std::string> &class_events();

// Lines written with print() and printerr(), and errors the engine reported, while a capture
// is alive; without one they go to standard output and standard error.
class Capture {
public:
	Capture();
	~Capture();
	Capture(const Capture &) = delete;
	Capture &operator=(const Capture &) = delete;

	std::vector<std::string> out;
	std::vector<std::string> err;
	std::vector<std::string> engine_errors;
	void clear();

private:
	Capture *previous;
};

void set_editor_hint(bool p_enabled);
void seed_random(uint64_t p_seed);
// Values drawn from the random source so far (randf, randf_range, randi, pick_random, ...).
uint64_t random_draws();

// A fresh scene tree with its root window; the test owns it.
godot::SceneTree *create_tree();
// Frames of p_seconds each, until the tree quits.
void run_frames(godot::SceneTree *p_tree, int p_frames, double p_seconds = 1.0 / 60.0);
// Simulated time, in frames of 1/60 s, until the tree quits.
void run_seconds(godot::SceneTree *p_tree, double p_seconds);

// The tree's main loop, one step at a time: one frame of p_real_seconds is the physics ticks
// due at the fixed rate, then one process step.
void run_frame(godot::SceneTree *p_tree, double p_real_seconds);
void physics_tick(godot::SceneTree *p_tree);
void process_step(godot::SceneTree *p_tree, double p_real_seconds);
// What the main loop has done so far.
bool quit_requested(const godot::SceneTree *p_tree);
int32_t exit_code(const godot::SceneTree *p_tree);
int64_t physics_frames(const godot::SceneTree *p_tree);
double simulated_time(const godot::SceneTree *p_tree);
// Timers the tree still holds.
size_t timer_count(const godot::SceneTree *p_tree);

// A node's children, in order, without a copy.
const std::vector<godot::Node *> &children(const godot::Node *p_node);

// What instantiate() builds for a scene made in a test.
void set_scene_factory(godot::PackedScene *p_scene, std::function<godot::Node *()> p_factory);

// Object::set that tells whether the value was taken, as a scene load asks: a property with a
// setter always takes it (the setter judges it), an engine property or a class's own _set may
// refuse it.
bool set_accepted(godot::Object *p_object, const godot::StringName &p_property, const godot::Variant &p_value);

// A typed call through a method's ptrcall entry, as a statically typed script makes it.
bool ptrcall(godot::Object *p_object, const godot::StringName &p_method, const void **p_args, void *r_ret);

int64_t live_objects();

// Steps the engine's tree bookkeeping has taken, so that tests can bound its work without a
// clock: siblings looked at while adding, naming, finding or removing a child, and nodes
// looked at while deciding whether a node processes.
struct TreeWork {
	uint64_t sibling_visits = 0;
	uint64_t process_mode_visits = 0;
};
TreeWork &tree_work();

// The deepest a tree may grow: add_child refuses a child that would reach below it.
constexpr int max_tree_depth = 4096;

// What scenes read from files may hold at once: the files one load reads (each time it reads
// them) and every scene instance alive, an instance counted as its nodes at a fixed price
// plus the values set on them. A load past it fails with its error line; an instance past it
// is not made, and its error stays here for a runner to end on.
constexpr int64_t default_scene_budget = int64_t(2) << 30;
int64_t scene_budget();
// Tests try the budget on small scenes; p_bytes from 1 MiB up.
void set_scene_budget(int64_t p_bytes);
// The first instance refused for the budget since the last clear, or empty.
std::string scene_budget_error();
void clear_scene_budget_error();

} // namespace offline
