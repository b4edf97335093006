// The seam between the library's entry and its test build, compiled into the test build alone:
// the library's initialization hook calls it once each level's own classes are registered.
#pragma once

#include <godot_cpp/core/class_db.hpp>

#include <cstddef>
#include <vector>

namespace quillmoor::native {

// p_registered: how many of the library's own classes the level registered.
void levelInitialized(godot::ModuleInitializationLevel p_level, size_t p_registered);

// What the hook saw at each level the engine initialized, in order: for the entry's cases. The
// engine's class database can be asked only from the scene level on.
struct LevelSeen {
	godot::ModuleInitializationLevel level;
	size_t registered;
	std::vector<bool> classesExisting; // from the scene level on: one a class of godotTypes()
};
const std::vector<LevelSeen> &levelsSeen();

} // namespace quillmoor::native
