// The harness: the side of the engine that Godot itself plays for tests and tools, loading an
// extension through its entry function, driving the initialization levels and the main loop,
// and what they read back. What the core itself keeps for them is in <offline/core.hpp>.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/variant.hpp>
#include <offline/core.hpp>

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

void set_editor_hint(bool p_enabled);
void seed_random(uint64_t p_seed);
// A fresh scene tree with its root window; the test owns it.
godot::SceneTree *create_tree();
// Frames of p_seconds each, until the tree quits.
void run_frames(godot::SceneTree *p_tree, int p_frames, double p_seconds = 1.0 / 60.0);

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

} // namespace offline
