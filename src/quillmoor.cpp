#include "quillmoor.hpp"

#include "nodes/playground.hpp"
#include "nodes/spawner.hpp"
#include "nodes/worker.hpp"

#include <godot_cpp/core/class_db.hpp>

#include <cstdio>
#include <map>

#ifdef QUILLMOOR_ENGINE_TESTS
// The test build's side of the seam: its own classes, and what each level registered.
#include <test_build.hpp>
#endif

using namespace godot;

namespace quillmoor {

namespace {

using LevelTypes = std::map<ModuleInitializationLevel, std::vector<GodotType>>;

// The hooks are plain function pointers, so the level map they read lives here.
LevelTypes &initializationTypes() {
	static LevelTypes types;
	return types;
}

void initializeLevel(ModuleInitializationLevel p_level) {
	auto entry = initializationTypes().find(p_level);
	const bool registers = entry != initializationTypes().end();
	if (registers) {
		for (const GodotType &type : entry->second) {
			type.registerClass();
		}
	}
#ifdef QUILLMOOR_ENGINE_TESTS
	native::levelInitialized(p_level, registers ? entry->second.size() : 0);
#endif
}

void deinitializeLevel(ModuleInitializationLevel p_level) {
	// godot-cpp unregisters every class of the level itself once this hook returns, newest
	// first; that is what the engine expects, so there is nothing to unregister here.
	(void)p_level;
}

} // namespace

const std::vector<GodotType> &godotTypes() {
	static const std::vector<GodotType> types = {
		{ "Playground", [] { ClassDB::register_class<Playground>(); } },
		{ "Spawner", [] { ClassDB::register_class<Spawner>(); } },
		{ "Worker", [] { ClassDB::register_class<Worker>(); } },
	};
	return types;
}

uint8_t enterExtension(GDExtensionInterfaceGetProcAddress interface, GDExtensionClassLibraryPtr library,
		GDExtensionInitialization *extension) {
	if (library == nullptr || interface == nullptr || extension == nullptr) {
		std::fputs("Error: Not all parameters were initialized.\n", stdout);
		std::fflush(stdout);
		return 0;
	}
	const LevelTypes types = {
		{ MODULE_INITIALIZATION_LEVEL_CORE, {} },
		{ MODULE_INITIALIZATION_LEVEL_SERVERS, {} },
		{ MODULE_INITIALIZATION_LEVEL_SCENE, godotTypes() },
		{ MODULE_INITIALIZATION_LEVEL_EDITOR, {} },
	};
	initializationTypes() = types;

	const GDExtensionBinding::InitObject init(interface, library, extension);
	init.register_initializer(&initializeLevel);
	init.register_terminator(&deinitializeLevel);
	init.set_minimum_library_initialization_level(MODULE_INITIALIZATION_LEVEL_SCENE);
	return init.init() ? 1 : 0;
}

} // namespace quillmoor

extern "C" {
GDExtensionBool GDE_EXPORT quillmoor_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) {
	return quillmoor::enterExtension(p_get_proc_address, p_library, r_initialization);
}
}
