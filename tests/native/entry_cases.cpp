// The exported entry and the initialization levels, as the engine drove them when it loaded the
// test build.
#include "suites.hpp"
#include "test_build.hpp"

#include <quillmoor.hpp>

#include <godot_cpp/classes/class_db_singleton.hpp>

#include <cstring>

using namespace godot;

namespace quillmoor::native {

namespace {

struct NullCase {
	bool interface;
	bool library;
	bool initialization;
};

// Stands for the engine's procedure lookup where an argument must merely be present: the entry
// refuses before it calls anything when another argument is missing.
GDExtensionInterfaceFunctionPtr noProcedure(const char *) {
	return nullptr;
}

Task refusesEveryNullCombination(Case &t) {
	const NullCase cases[] = {
		{ false, true, true },
		{ true, false, true },
		{ true, true, false },
		{ false, false, true },
		{ false, true, false },
		{ true, false, false },
		{ false, false, false },
	};
	int library = 0;
	for (const NullCase &c : cases) {
		GDExtensionInitialization init;
		std::memset(&init, 0xAB, sizeof(init));
		const GDExtensionInitialization before = init;
		Case::expectStdout("Error: Not all parameters were initialized.");
		const GDExtensionBool result = quillmoor_library_init(c.interface ? &noProcedure : nullptr,
				c.library ? reinterpret_cast<GDExtensionClassLibraryPtr>(&library) : nullptr,
				c.initialization ? &init : nullptr);
		const std::string which = std::string("interface ") + (c.interface ? "set" : "null") + ", library " +
								  (c.library ? "set" : "null") + ", initialization " +
								  (c.initialization ? "set" : "null");
		t.checkEqual(int64_t(result), int64_t(0), which + ": the entry's result");
		t.check(std::memcmp(&init, &before, sizeof(init)) == 0, which + ": the initialization was left as it was");
	}
	co_return;
}

// The engine initialized the levels in rising order, the scene level among them; only the scene
// level registered the library's classes, and from there on they exist (the editor level, which
// the engine initializes only in the editor, comes after it).
Task registersItsClassesAtTheSceneLevelOnly(Case &t) {
	bool sceneSeen = false;
	int64_t previous = -1;
	for (const LevelSeen &seen : levelsSeen()) {
		const std::string level = "level " + std::to_string(int(seen.level));
		t.check(int64_t(seen.level) > previous, level + " comes after level " + std::to_string(previous));
		previous = int64_t(seen.level);
		const bool scene = seen.level == MODULE_INITIALIZATION_LEVEL_SCENE;
		sceneSeen = sceneSeen || scene;
		t.checkEqual(int64_t(seen.registered), int64_t(scene ? 3 : 0), level + ": classes registered");
		for (size_t i = 0; i < seen.classesExisting.size(); i++) {
			t.check(seen.classesExisting[i], std::string(godotTypes()[i].name) + " exists after " + level);
		}
	}
	t.check(sceneSeen, "the engine initialized the scene level");

	ClassDBSingleton *db = ClassDBSingleton::get_singleton();
	const char *parents[][2] = { { "Playground", "Node2D" }, { "Spawner", "Node2D" }, { "Worker", "CharacterBody2D" } };
	for (const auto &[name, parent] : parents) {
		t.check(db->class_exists(name), std::string(name) + " is registered");
		t.checkEqual(db->get_parent_class(name), StringName(parent), std::string(name) + "'s parent class");
	}
	co_return;
}

Task listsTheClassesInRegistrationOrder(Case &t) {
	const std::vector<GodotType> &types = godotTypes();
	t.checkEqual(int64_t(types.size()), int64_t(3), "the number of classes");
	const char *names[] = { "Playground", "Spawner", "Worker" };
	for (size_t i = 0; i < types.size() && i < 3; i++) {
		t.checkEqual(String(types[i].name), String(names[i]), "class " + std::to_string(i));
	}
	t.check(&types == &godotTypes(), "the list is built once");
	co_return;
}

const CaseEntry cases[] = {
	{ "refuses every null combination, prints the message and touches nothing", &refusesEveryNullCombination },
	{ "registers its classes at the scene level only", &registersItsClassesAtTheSceneLevelOnly },
	{ "lists the classes in registration order", &listsTheClassesInRegistrationOrder },
};

} // namespace

std::span<const CaseEntry> entryCases() {
	return cases;
}

} // namespace quillmoor::native
