// The library's entry point and its list of engine classes.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/defs.hpp>
#include <godot_cpp/godot.hpp>

#include <cstdint>
#include <vector>

namespace quillmoor {

struct GodotType {
	const char *name;
	void (*registerClass)();
};

// The library's engine classes in registration order; built once, on first use.
const std::vector<GodotType> &godotTypes();

// Checks what the engine handed over and installs the initialization hooks.
// Returns 1 when the library has initialized, 0 when it has not.
uint8_t enterExtension(GDExtensionInterfaceGetProcAddress interface, GDExtensionClassLibraryPtr library,
		GDExtensionInitialization *extension);

} // namespace quillmoor

extern "C" {
GDExtensionBool GDE_EXPORT quillmoor_library_init(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization);
}
