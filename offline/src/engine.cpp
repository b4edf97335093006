/*
 * Provides the offline engine's shared services and the harness that drives them. Text output and
 * engine errors go to the innermost live Capture, or to the standard streams when there is none,
 * under one mutex; random numbers come from a single seeded generator under another. Engine
 * classes are registered before the singletons, a tree or an extension is created. An Extension
 * passes the engine's function lookup to the entry point and then runs the levels upwards to start
 * and downwards to stop. The tree functions reach into engine classes through OfflineEngine.
 */
#include <godot_cpp/classes/canvas_item.hpp>
#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/control.hpp>
#include <godot_cpp/classes/engine.hpp>
#include <godot_cpp/classes/input_event.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/main_loop.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/classes/sprite2d.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <offline/engine.hpp>

#include "engine_access.hpp"
#include "engine_internal.hpp"

#include <cstdio>
#include <mutex>
#include <random>

namespace godot {

// Output.

namespace {

// Guards active_capture and the line lists of the captures. It is not recursive, so code holding
// it must not call write_line() or record_engine_error().
std::mutex output_mutex;
// Top of a stack of captures linked through their previous members; null sends output to the
// standard streams.
offline::Capture *active_capture = nullptr;

std::mutex random_mutex;
// Goes up by one per random_unit() or random_u32() call and is not reset by seeding.
uint64_t draws = 0; // guarded by random_mutex
// The fixed seed gives the same sequence in every run until seed() or randomize() is called.
// Callers must hold random_mutex.
std::mt19937_64 &generator() {
	static std::mt19937_64 instance(0x5eed);
	return instance;
}

} // namespace

namespace offline_detail {

// A captured line is stored without a newline, one entry per call; the newline is added only when
// writing to a stream.
void write_line(const std::string &p_text, bool p_error) {
	std::lock_guard<std::mutex> lock(output_mutex);
	if (active_capture) {
		(p_error ? active_capture->err : active_capture->out).push_back(p_text);
		return;
	}
	std::fputs(p_text.c_str(), p_error ? stderr : stdout);
	std::fputc('\n', p_error ? stderr : stdout);
}

// Engine errors have their own list, so a capture keeps them apart from text printed to its error
// output.
void record_engine_error(const std::string &p_text) {
	std::lock_guard<std::mutex> lock(output_mutex);
	if (active_capture) {
		active_capture->engine_errors.push_back(p_text);
		return;
	}
	std::fprintf(stderr, "%s\n", p_text.c_str());
}

double random_unit() {
	std::lock_guard<std::mutex> lock(random_mutex);
	draws++;
	return std::uniform_real_distribution<double>(0.0, 1.0)(generator());
}

uint32_t random_u32() {
	std::lock_guard<std::mutex> lock(random_mutex);
	draws++;
	// Keeps the upper half of the generator's 64-bit result.
	return uint32_t(generator()() >> 32);
}

void class_events_push(const std::string &p_event) {
	offline::class_events().push_back(p_event);
}

} // namespace offline_detail

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error,
		const char *p_message, bool p_editor_notify, bool p_is_warning) {
	(void)p_editor_notify;
	// As the engine's logger: the message stands for the failed condition when there is one.
	const char *details = p_message && *p_message ? p_message : p_error;
	// The text becomes one entry with a line break inside, such as "ERROR: message", then "   at:
	// function (file:line)".
	std::string text = std::string(p_is_warning ? "WARNING: " : "ERROR: ") + details;
	text += std::string("\n   at: ") + p_function + " (" + p_file + ":" + std::to_string(p_line) + ")";
	offline_detail::record_engine_error(text);
}

void _err_print_error(const char *p_function, const char *p_file, int p_line, const char *p_error, bool p_editor_notify,
		bool p_is_warning) {
	// The empty message makes the full overload fall back to the text of the failed condition.
	_err_print_error(p_function, p_file, p_line, p_error, "", p_editor_notify, p_is_warning);
}

// Writes out the errors held by the active capture, which would otherwise stay in memory, and
// flushes both streams. The entries remain in the capture, so a second call prints them again.
void _err_flush_stdout() {
	std::lock_guard<std::mutex> lock(output_mutex);
	if (active_capture) {
		for (const std::string &line : active_capture->engine_errors) {
			std::fprintf(stderr, "%s\n", line.c_str());
		}
	}
	std::fflush(stdout);
	std::fflush(stderr);
}

// Joins without separators, so "a" and 1 give "a1"; no arguments give an empty string.
String UtilityFunctions::join(const Variant **p_args, int p_count) {
	std::string text;
	for (int i = 0; i < p_count; i++) {
		text += p_args[i]->stringify().std_string();
	}
	return String(text);
}

void UtilityFunctions::print_line(const String &p_text, bool p_error) {
	offline_detail::write_line(p_text.std_string(), p_error);
}

double UtilityFunctions::randf() {
	return offline_detail::random_unit();
}

double UtilityFunctions::randf_range(double p_from, double p_to) {
	// Scales a draw from [0, 1) onto the range: with bounds 2 and 6, a draw of 0.25 gives 3.
	return offline_detail::random_unit() * (p_to - p_from) + p_from;
}

int64_t UtilityFunctions::randi() {
	return int64_t(offline_detail::random_u32());
}

int64_t UtilityFunctions::randi_range(int64_t p_from, int64_t p_to) {
	// Swapped bounds are accepted and put in order, so the span below is not computed from a
	// negative difference.
	if (p_from > p_to) {
		std::swap(p_from, p_to);
	}
	// The added 1 makes the upper bound reachable: for 3 to 5 the span is 3, and a draw of 7 gives
	// 3 + 7 % 3 = 4.
	uint64_t span = uint64_t(p_to - p_from) + 1;
	return p_from + int64_t(offline_detail::random_u32() % span);
}

// Gives up the repeatable sequence; a later seed() brings one back.
void UtilityFunctions::randomize() {
	std::lock_guard<std::mutex> lock(random_mutex);
	generator().seed(std::random_device()());
}

void UtilityFunctions::seed(int64_t p_base) {
	std::lock_guard<std::mutex> lock(random_mutex);
	// A negative seed wraps to a large unsigned value, so it still selects one fixed sequence.
	generator().seed(uint64_t(p_base));
}

// Engine and input.

Engine *Engine::get_singleton() {
	// The initializer runs once, even with concurrent first callers, and registers the classes
	// before the instance is made.
	static Engine *instance = [] {
		offline_detail::register_engine_classes();
		return memnew(Engine);
	}();
	return instance;
}

// Only "ClassDB" is known by name; any other name gives null.
Object *Engine::get_singleton(const StringName &p_name) const {
	if (p_name == "ClassDB") {
		return ClassDBSingleton::get_singleton();
	}
	return nullptr;
}

bool InputEvent::is_action(const StringName &p_action, bool p_exact_match) const {
	return matches_action(p_action, p_exact_match);
}

bool InputEvent::is_action_pressed(const StringName &p_action, bool p_allow_echo, bool p_exact_match) const {
	// Repeats from a held key count only when p_allow_echo is set.
	return matches_action(p_action, p_exact_match) && is_pressed() && (p_allow_echo || !is_echo());
}

bool InputEvent::is_action_released(const StringName &p_action, bool p_exact_match) const {
	return matches_action(p_action, p_exact_match) && !is_pressed();
}

// The default input map's keys for the actions the offline engine knows.
bool InputEventKey::matches_action(const StringName &p_action, bool p_exact_match) const {
	// The keys below are mapped without modifiers, so an exact match fails when Alt, Shift or Ctrl
	// is held. Without p_exact_match, Shift+Enter still counts as "ui_accept".
	if (p_exact_match && (is_alt_pressed() || is_shift_pressed() || is_ctrl_pressed())) {
		return false;
	}
	if (p_action == "ui_cancel") {
		return keycode == KEY_ESCAPE;
	}
	if (p_action == "ui_accept") {
		return keycode == KEY_ENTER || keycode == KEY_SPACE;
	}
	return false;
}

namespace offline_detail {

// Bases come before derived classes, and each add_signal or add_engine_property call must follow
// its class's registration, because those calls look the class up and only print an error when it
// is absent.
void register_engine_classes() {
	static std::once_flag once;
	std::call_once(once, [] {
		ClassDB::register_engine_class<Object>();
		ClassDB::register_engine_class<RefCounted>();
		ClassDB::register_engine_class<Resource>();
		ClassDB::register_engine_class<Node>();
		ClassDB::add_signal("Node", MethodInfo("ready"));
		ClassDB::add_signal("Node", MethodInfo("tree_entered"));
		ClassDB::add_signal("Node", MethodInfo("tree_exiting"));
		ClassDB::add_signal("Node", MethodInfo("tree_exited"));
		ClassDB::add_engine_property("Node", PropertyInfo(Variant::STRING_NAME, "name"));
		ClassDB::add_engine_property("Node", PropertyInfo(Variant::INT, "process_mode"));
		ClassDB::register_engine_class<CanvasItem>();
		ClassDB::add_engine_property("CanvasItem", PropertyInfo(Variant::BOOL, "visible"));
		ClassDB::register_engine_class<Node2D>();
		ClassDB::add_engine_property("Node2D", PropertyInfo(Variant::VECTOR2, "position"));
		ClassDB::register_engine_class<CanvasLayer>();
		ClassDB::register_engine_class<Control>();
		for (const char *offset : { "offset_left", "offset_top", "offset_right", "offset_bottom" }) {
			ClassDB::add_engine_property("Control", PropertyInfo(Variant::FLOAT, offset));
		}
		ClassDB::register_engine_class<Label>();
		ClassDB::add_engine_property("Label", PropertyInfo(Variant::STRING, "text"));
		ClassDB::register_engine_class<Viewport>();
		ClassDB::register_engine_class<Window>();
		ClassDB::register_engine_class<MainLoop>();
		ClassDB::register_engine_class<SceneTree>();
		ClassDB::add_signal("SceneTree", MethodInfo("process_frame"));
		ClassDB::add_signal("SceneTree", MethodInfo("physics_frame"));
		ClassDB::register_engine_class<SceneTreeTimer>();
		ClassDB::add_signal("SceneTreeTimer", MethodInfo("timeout"));
		ClassDB::register_engine_class<Engine>();
		ClassDB::register_engine_class<ClassDBSingleton>();
		ClassDB::register_engine_class<InputEvent>();
		ClassDB::register_engine_class<InputEventAction>();
		ClassDB::register_engine_class<InputEventFromWindow>();
		ClassDB::register_engine_class<InputEventWithModifiers>();
		ClassDB::register_engine_class<InputEventKey>();
		ClassDB::register_engine_class<PackedScene>();
		ClassDB::register_engine_class<Texture>();
		ClassDB::register_engine_class<Texture2D>();
		ClassDB::register_engine_class<Sprite2D>();
		ClassDB::add_engine_property(
				"Sprite2D", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture2D"));
		register_world2d_classes();
	});
}

} // namespace offline_detail

} // namespace godot

// The harness.

namespace offline {

using namespace godot;

GDExtensionInterfaceGetProcAddress get_proc_address() {
	// The classes must exist before an extension uses the lookup to add its own on top of them.
	start_engine();
	return offline_detail::engine_proc_address();
}

GDExtensionClassLibraryPtr library_handle() {
	// Only the address is used, as an identity for the library; it is the same on every call.
	static int handle;
	return &handle;
}

void start_engine() {
	offline_detail::register_engine_classes();
}

// Holds "+Name" and "-Name" entries in the order they happened. The reference is to the live list,
// so a caller can clear it between checks.
std::vector<std::string> &class_events() {
	static std::vector<std::string> *events = new std::vector<std::string>();
	return *events;
}

Extension::Extension(GDExtensionInitializationFunction p_entry) {
	start_engine();
	// The entry point fills in init. A zero result marks the extension as refused, and no level
	// callback is then called.
	accepted = p_entry(get_proc_address(), library_handle(), &init) != 0;
}

void Extension::initialize(GDExtensionInitializationLevel p_level) {
	// Levels below the extension's minimum are skipped: with the scene level, 2, as the minimum,
	// levels 0 and 1 call nothing.
	if (accepted && init.initialize && p_level >= init.minimum_initialization_level) {
		init.initialize(init.userdata, p_level);
	}
	// Records the highest level requested, whether or not a callback ran for it.
	initialized_up_to = std::max(initialized_up_to, int(p_level));
}

void Extension::deinitialize(GDExtensionInitializationLevel p_level) {
	if (accepted && init.deinitialize && p_level >= init.minimum_initialization_level) {
		init.deinitialize(init.userdata, p_level);
	}
}

void Extension::initialize_all() {
	for (int level = GDEXTENSION_INITIALIZATION_CORE; level < GDEXTENSION_MAX_INITIALIZATION_LEVEL; level++) {
		initialize(GDExtensionInitializationLevel(level));
	}
}

void Extension::deinitialize_all() {
	// Runs from the highest level down, so what was set up last is torn down first while the lower
	// levels it may rely on are still up.
	for (int level = GDEXTENSION_MAX_INITIALIZATION_LEVEL - 1; level >= GDEXTENSION_INITIALIZATION_CORE; level--) {
		deinitialize(GDExtensionInitializationLevel(level));
	}
}

// Captures nest: the new one takes over all output and remembers the one before. They must be
// destroyed in reverse order, because the destructor simply puts previous back.
Capture::Capture() {
	std::lock_guard<std::mutex> lock(output_mutex);
	previous = active_capture;
	active_capture = this;
}

Capture::~Capture() {
	std::lock_guard<std::mutex> lock(output_mutex);
	active_capture = previous;
}

void Capture::clear() {
	// Locked because another thread may be appending to these lists through write_line().
	std::lock_guard<std::mutex> lock(output_mutex);
	out.clear();
	err.clear();
	engine_errors.clear();
}

void set_editor_hint(bool p_enabled) {
	OfflineEngine::set_editor_hint(Engine::get_singleton(), p_enabled);
}

void seed_random(uint64_t p_seed) {
	UtilityFunctions::seed(int64_t(p_seed));
}

// A running total since the program started, so compare two readings to count the draws in
// between.
uint64_t random_draws() {
	std::lock_guard<std::mutex> lock(random_mutex);
	return draws;
}

SceneTree *create_tree() {
	start_engine();
	return memnew(SceneTree);
}

void run_frames(SceneTree *p_tree, int p_frames, double p_seconds) {
	// The quit flag is checked before each frame, so a tree that has already asked to quit runs
	// none, and one that quits midway stops after that frame.
	for (int i = 0; i < p_frames && !OfflineEngine::quit_requested(p_tree); i++) {
		OfflineEngine::run_frame(p_tree, p_seconds);
	}
}

void run_frame(SceneTree *p_tree, double p_real_seconds) {
	OfflineEngine::run_frame(p_tree, p_real_seconds);
}
void physics_tick(SceneTree *p_tree) {
	OfflineEngine::physics_tick(p_tree);
}
void process_step(SceneTree *p_tree, double p_real_seconds) {
	OfflineEngine::process_step(p_tree, p_real_seconds);
}
bool quit_requested(const SceneTree *p_tree) {
	return OfflineEngine::quit_requested(p_tree);
}
int32_t exit_code(const SceneTree *p_tree) {
	return OfflineEngine::exit_code(p_tree);
}
int64_t physics_frames(const SceneTree *p_tree) {
	return OfflineEngine::physics_frames(p_tree);
}
double simulated_time(const SceneTree *p_tree) {
	return OfflineEngine::simulated_time(p_tree);
}
size_t timer_count(const SceneTree *p_tree) {
	return OfflineEngine::timer_count(p_tree);
}
// Refers to the node's own list, so adding or removing children during iteration can invalidate
// iterators.
const std::vector<Node *> &children(const Node *p_node) {
	return OfflineEngine::children(p_node);
}
void set_scene_factory(PackedScene *p_scene, std::function<Node *()> p_factory) {
	OfflineEngine::set_factory(p_scene, std::move(p_factory));
}

void run_seconds(SceneTree *p_tree, double p_seconds) {
	// Adding 0.5 rounds to the nearest frame at 60 per second, so a product just under a whole
	// number does not lose one: 0.1 seconds is 6.5 before truncation, hence 6 frames.
	int frames = int(p_seconds * 60.0 + 0.5);
	run_frames(p_tree, frames, 1.0 / 60.0);
}

// Searches from the object's class upwards, so the nearest definition wins. Returns false if no
// class has the method.
bool ptrcall(Object *p_object, const StringName &p_method, const void **p_args, void *r_ret) {
	for (const ClassDB::ClassInfo *info = ClassDB::find_class(p_object->_get_class_namev()); info;
			info = info->parent) {
		if (const ClassDB::MethodEntry *method = info->find_method(p_method)) {
			// A method found without a ptrcall function ends the search; an ancestor's method of
			// the same name is not tried.
			if (!method->ptrcall_func) {
				return false;
			}
			// Uses the conversion of the class that declares the method, not that of the object's
			// own class, since the function expects that class's instance. Without one, the object
			// pointer itself is passed.
			void *instance = info->to_instance ? info->to_instance(p_object) : p_object;
			method->ptrcall_func(method->userdata, instance, p_args, r_ret);
			return true;
		}
	}
	return false;
}

int64_t live_objects() {
	return offline_detail::live_object_count();
}

TreeWork &tree_work() {
	// One shared instance for the process, returned by reference so that callers can update it.
	static TreeWork work;
	return work;
}

} // namespace offline
