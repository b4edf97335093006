// The harness: the side of the engine that Godot itself plays for tests and tools (loading an
// extension, its levels, scene trees and the main loop, and what they read back).
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <offline/harness.hpp>

#include <core/class_info.hpp>
#include <core/class_registration.hpp>
#include <core/editor_hint.hpp>
#include <core/gdextension_binding.hpp>
#include <core/object_access.hpp>
#include <core/object_db.hpp>
#include <core/scene_access.hpp>
#include <world2d/register_world2d_types.hpp>

#include <algorithm>

namespace offline {

using namespace godot;

// Starts the engine before handing out the lookup, so a caller may ask for this first.
GDExtensionInterfaceGetProcAddress get_proc_address() {
	start_engine();
	return offline_detail::engine_proc_address();
}

GDExtensionClassLibraryPtr library_handle() {
	// The address alone serves as the handle: being static, it is the same non-null pointer on
	// every call, and the number is not used.
	static int handle;
	return &handle;
}

// Safe to call at each entry point only while both registrations tolerate repetition: the
// Extension constructor alone gets here twice, directly and through get_proc_address.
void start_engine() {
	offline_detail::register_world2d_types();
	offline_detail::register_engine_classes();
}

Extension::Extension(GDExtensionInitializationFunction p_entry) {
	start_engine();
	// The entry function fills init and returns zero to refuse. After a refusal, initialize and
	// deinitialize skip the extension's callbacks.
	accepted = p_entry(get_proc_address(), library_handle(), &init) != 0;
}

void Extension::initialize(GDExtensionInitializationLevel p_level) {
	// Levels below the extension's minimum are skipped: with a minimum of SCENE (2), CORE (0) and
	// SERVERS (1) do not reach the callback.
	if (accepted && init.initialize && p_level >= init.minimum_initialization_level) {
		init.initialize(init.userdata, p_level);
	}
	// The mark rises even when the callback was skipped, and max keeps a later call with a lower
	// level from bringing it down.
	initialized_up_to = std::max(initialized_up_to, int(p_level));
}

void Extension::deinitialize(GDExtensionInitializationLevel p_level) {
	if (accepted && init.deinitialize && p_level >= init.minimum_initialization_level) {
		init.deinitialize(init.userdata, p_level);
	}
}

void Extension::initialize_all() {
	// Upwards, since a higher level may use what a lower one set up. The MAX value is a count, not
	// a level, so the loop stops before it.
	for (int level = GDEXTENSION_INITIALIZATION_CORE; level < GDEXTENSION_MAX_INITIALIZATION_LEVEL; level++) {
		initialize(GDExtensionInitializationLevel(level));
	}
}

void Extension::deinitialize_all() {
	// The reverse of initialize_all, so that each level goes while the lower ones it may rely on
	// are still up.
	for (int level = GDEXTENSION_MAX_INITIALIZATION_LEVEL - 1; level >= GDEXTENSION_INITIALIZATION_CORE; level--) {
		deinitialize(GDExtensionInitializationLevel(level));
	}
}

void set_editor_hint(bool p_enabled) {
	EditorHint::set(Engine::get_singleton(), p_enabled);
}

void seed_random(uint64_t p_seed) {
	// The cast keeps all 64 bits, so different seeds stay different even where the signed value
	// turns negative.
	UtilityFunctions::seed(int64_t(p_seed));
}

SceneTree *create_tree() {
	start_engine();
	return memnew(SceneTree);
}

void run_frames(SceneTree *p_tree, int p_frames, double p_seconds) {
	// The quit request is checked before each frame: a tree that has already asked runs none, and
	// the frame that asks is the last. A count of zero or less runs none either.
	for (int i = 0; i < p_frames && !SceneAccess::quit_requested(p_tree); i++) {
		SceneAccess::run_frame(p_tree, p_seconds);
	}
}

void run_frame(SceneTree *p_tree, double p_real_seconds) {
	SceneAccess::run_frame(p_tree, p_real_seconds);
}
void physics_tick(SceneTree *p_tree) {
	SceneAccess::physics_tick(p_tree);
}
void process_step(SceneTree *p_tree, double p_real_seconds) {
	SceneAccess::process_step(p_tree, p_real_seconds);
}
bool quit_requested(const SceneTree *p_tree) {
	return SceneAccess::quit_requested(p_tree);
}
int32_t exit_code(const SceneTree *p_tree) {
	return SceneAccess::exit_code(p_tree);
}
int64_t physics_frames(const SceneTree *p_tree) {
	return SceneAccess::physics_frames(p_tree);
}
double simulated_time(const SceneTree *p_tree) {
	return SceneAccess::simulated_time(p_tree);
}
size_t timer_count(const SceneTree *p_tree) {
	return SceneAccess::timer_count(p_tree);
}
// Returns a reference, so copy the list before adding or removing children in a loop over it.
const std::vector<Node *> &children(const Node *p_node) {
	return SceneAccess::children(p_node);
}
void set_scene_factory(PackedScene *p_scene, std::function<Node *()> p_factory) {
	SceneAccess::set_factory(p_scene, std::move(p_factory));
}

bool set_accepted(Object *p_object, const StringName &p_property, const Variant &p_value) {
	return offline_detail::set_accepted(p_object, p_property, p_value);
}

bool ptrcall(Object *p_object, const StringName &p_method, const void **p_args, void *r_ret) {
	const offline_detail::MethodEntry *method = nullptr;
	// The search yields two things: the lambda keeps the method entry it found, and the returned
	// owner is the class in the chain that has it.
	const offline_detail::ClassInfo *owner = offline_detail::find_in_chain(
			offline_detail::class_of(p_object), [&](const offline_detail::ClassInfo &p_info) {
				method = p_info.find_method(p_method);
				return method != nullptr;
			});
	// On failure r_ret is left untouched, so the caller must check the result before reading it.
	if (!method || !method->ptrcall_func) {
		return false;
	}
	// The conversion belongs to the class that has the method, not to the object's own class,
	// because the callback expects a pointer to the former.
	void *instance = owner->to_instance ? owner->to_instance(p_object) : p_object;
	method->ptrcall_func(method->userdata, instance, p_args, r_ret);
	return true;
}

int64_t live_objects() {
	return offline_detail::live_object_count();
}

} // namespace offline
