/*
 * Records the engine's initialization levels and plays the test suites on request.
 * levelInitialized logs each level it is told of and, at the scene level, registers NativeTests
 * and then the classes of each suite, so that has to happen before a runner node can be made.
 * run() looks a suite up by name and starts play(), a coroutine that awaits the cases in turn and
 * then emits `finished`. The level log and the suite table are function-local statics, built on
 * first use.
 */
#include "native_tests.hpp"

#include "suites.hpp"
#include "test_build.hpp"

#include <quillmoor.hpp>

#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <array>
#include <string>

using namespace godot;

namespace quillmoor::native {

namespace {

// Fills the slot of suites without classes of their own, since levelInitialized calls
// registerClasses without a null test.
void registerNothing() {}

std::vector<LevelSeen> &seenLevels() {
	static std::vector<LevelSeen> levels;
	return levels;
}

} // namespace

std::span<const Suite> suites() {
	// Static because play() holds a reference to its suite across suspensions. The first string is
	// what run() matches, the second heads the result lines.
	static const std::array<Suite, 6> all = { {
			{ "entry", "entry", &entryCases, &registerNothing },
			{ "members", "members", &memberCases, &registerMemberClasses },
			{ "playground", "playground", &playgroundCases, &registerNothing },
			{ "spawner_settings", "spawner settings", &spawnerSettingsCases, &registerSpawnerSettingsClasses },
			{ "spawner_loop", "spawner loop", &spawnerLoopCases, &registerSpawnerLoopClasses },
			{ "worker", "worker", &workerCases, &registerFarmClasses },
	} };
	return all;
}

void NativeTests::_bind_methods() {
	ClassDB::bind_method(D_METHOD("run", "suite"), &NativeTests::run);
	ClassDB::bind_method(D_METHOD("suite_names"), &NativeTests::suiteNames);
	ClassDB::bind_method(D_METHOD("bind_unregistered_class"), &NativeTests::bindUnregisteredClass);
	ADD_SIGNAL(MethodInfo("finished"));
}

bool NativeTests::run(const String &p_suite) {
	// Replacing the task would destroy a coroutine that is still suspended, so only a finished one
	// gives way.
	if (playing && !playing->done()) {
		return false;
	}
	for (const Suite &suite : suites()) {
		if (p_suite == suite.name) {
			playing.emplace(play(suite));
			playing->start();
			return true;
		}
	}
	return false;
}

void NativeTests::bindUnregisteredClass() {
	native::bindUnregisteredClass();
}

PackedStringArray NativeTests::suiteNames() const {
	PackedStringArray names;
	for (const Suite &suite : suites()) {
		names.push_back(suite.name);
	}
	return names;
}

// Each case starts from the same random seed, on a stage of its own that goes with it. The first
// case starts a frame after run(), once its caller listens for `finished`.
Task NativeTests::play(const Suite &p_suite) {
	co_await NextFrame(get_tree(), ObjectID(get_instance_id()));
	for (const CaseEntry &entry : p_suite.cases()) {
		UtilityFunctions::seed(20261222);
		Case step(std::string(p_suite.title) + ": " + entry.name, this);
		co_await entry.run(step);
		step.finish();
	}
	emit_signal("finished");
}

void levelInitialized(ModuleInitializationLevel p_level, size_t p_registered) {
	LevelSeen seen { p_level, p_registered, {} };
	// Below the scene level the list stays empty, so the existence checks made on it later have
	// nothing to test.
	if (p_level >= MODULE_INITIALIZATION_LEVEL_SCENE) {
		for (const GodotType &type : godotTypes()) {
			seen.classesExisting.push_back(ClassDB::class_exists(type.name));
		}
	}
	seenLevels().push_back(seen);
	if (p_level != MODULE_INITIALIZATION_LEVEL_SCENE) {
		return;
	}
	ClassDB::register_class<NativeTests>();
	for (const Suite &suite : suites()) {
		suite.registerClasses();
	}
}

const std::vector<LevelSeen> &levelsSeen() {
	return seenLevels();
}

} // namespace quillmoor::native
