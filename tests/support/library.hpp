// The library loaded as the engine loads it, and objects made by class name: what the suites,
// the benchmarks and the tools' tests all start from. No test framework here.
#pragma once

#include <godot_cpp/core/class_db.hpp>

#include <offline/harness.hpp>

namespace quillmoor::testing {

// Loads the library through its exported entry function and initializes every level.
// Once per process; later calls return the same extension.
offline::Extension &loadedExtension();

// Creates an object by its engine class name, as a scene load does.
template <typename T = godot::Object> T *instantiate(const char *p_class) {
	godot::Object *object = godot::ClassDB::instantiate(p_class);
	return godot::Object::cast_to<T>(object);
}

} // namespace quillmoor::testing
