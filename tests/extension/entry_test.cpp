// The exported entry and the initialization levels, driven as the engine drives them.
#include <gtest/gtest.h>

#include <godot_cpp/classes/class_db_singleton.hpp>

#include <offline/harness.hpp>
#include <quillmoor.hpp>

#include <cstring>

namespace {

// Drives the exported entry function as the engine would, against the offline harness. The
// parameterized cases pass null for one or more of the three arguments and expect a refusal that
// prints one message, leaves the init struct alone and registers nothing. The lifetime test then
// loads the library and walks the levels up to editor and back down, checking the harness's log of
// class events along the way. That log is shared state, so it is cleared between steps whose
// events must be told apart.
struct NullCase {
	bool interface;
	bool library;
	bool initialization;
};

class RefusedEntry : public ::testing::TestWithParam<NullCase> {};

TEST_P(RefusedEntry, PrintsTheMessageAndTouchesNothing) {
	const NullCase c = GetParam();
	GDExtensionInitialization init;
	// The non-zero fill makes a write show in the memcmp below even if it stores zeros or null
	// pointers.
	std::memset(&init, 0xAB, sizeof(init));
	GDExtensionInitialization before = init;

	::testing::internal::CaptureStdout();
	const GDExtensionBool result = quillmoor_library_init(c.interface ? offline::get_proc_address() : nullptr,
			c.library ? offline::library_handle() : nullptr, c.initialization ? &init : nullptr);
	const std::string printed = ::testing::internal::GetCapturedStdout();

	EXPECT_EQ(result, 0);
	EXPECT_EQ(printed, "Error: Not all parameters were initialized.\n");
	EXPECT_EQ(std::memcmp(&init, &before, sizeof(init)), 0);
	EXPECT_TRUE(offline::class_events().empty());
}

// Three flags allow eight combinations; the seven here leave out only the one without a null,
// which is no refusal.
INSTANTIATE_TEST_SUITE_P(EveryNullCombination, RefusedEntry,
		::testing::Values(NullCase { false, true, true }, NullCase { true, false, true },
				NullCase { true, true, false }, NullCase { false, false, true }, NullCase { false, true, false },
				NullCase { true, false, false }, NullCase { false, false, false }));

// One lifetime of the library, in the order the engine goes through it.
TEST(Entry, RegistersItsClassesAtTheSceneLevelOnly) {
	offline::Extension extension(&quillmoor_library_init);
	ASSERT_TRUE(extension.loaded());
	EXPECT_EQ(extension.initialization().minimum_initialization_level, GDEXTENSION_INITIALIZATION_SCENE);
	EXPECT_NE(extension.initialization().initialize, nullptr);
	EXPECT_NE(extension.initialization().deinitialize, nullptr);

	// The engine still calls the hooks for every level; only scene registers.
	for (auto level : { GDEXTENSION_INITIALIZATION_CORE, GDEXTENSION_INITIALIZATION_SERVERS }) {
		extension.initialization().initialize(nullptr, level);
	}
	EXPECT_TRUE(offline::class_events().empty());

	extension.initialization().initialize(nullptr, GDEXTENSION_INITIALIZATION_SCENE);
	EXPECT_EQ(offline::class_events(), (std::vector<std::string> { "+Playground", "+Spawner", "+Worker" }));
	auto *db = godot::ClassDBSingleton::get_singleton();
	for (const char *name : { "Playground", "Spawner", "Worker" }) {
		EXPECT_TRUE(db->class_exists(name)) << name;
	}
	EXPECT_EQ(db->get_parent_class("Playground"), godot::StringName("Node2D"));
	EXPECT_EQ(db->get_parent_class("Spawner"), godot::StringName("Node2D"));
	EXPECT_EQ(db->get_parent_class("Worker"), godot::StringName("CharacterBody2D"));

	// With the three registrations dropped from the log, the empty check below speaks for the
	// editor level alone.
	offline::class_events().clear();
	extension.initialization().initialize(nullptr, GDEXTENSION_INITIALIZATION_EDITOR);
	extension.initialization().deinitialize(nullptr, GDEXTENSION_INITIALIZATION_EDITOR);
	EXPECT_TRUE(offline::class_events().empty());

	// The bindings unregister a level's classes themselves, newest first.
	extension.initialization().deinitialize(nullptr, GDEXTENSION_INITIALIZATION_SCENE);
	EXPECT_EQ(offline::class_events(), (std::vector<std::string> { "-Worker", "-Spawner", "-Playground" }));
	for (const char *name : { "Playground", "Spawner", "Worker" }) {
		EXPECT_FALSE(db->class_exists(name)) << name;
	}
	offline::class_events().clear();
	extension.initialization().deinitialize(nullptr, GDEXTENSION_INITIALIZATION_SERVERS);
	extension.initialization().deinitialize(nullptr, GDEXTENSION_INITIALIZATION_CORE);
	EXPECT_TRUE(offline::class_events().empty());
}

TEST(Entry, ListsTheClassesInRegistrationOrder) {
	const auto &types = quillmoor::godotTypes();
	// Stops the test on a wrong size, since the lines below index up to types[2].
	ASSERT_EQ(types.size(), 3u);
	EXPECT_STREQ(types[0].name, "Playground");
	EXPECT_STREQ(types[1].name, "Spawner");
	EXPECT_STREQ(types[2].name, "Worker");
	// Compares addresses, not contents: a second call must hand back the same vector, not an equal
	// copy.
	EXPECT_EQ(&types, &quillmoor::godotTypes());
}

} // namespace
