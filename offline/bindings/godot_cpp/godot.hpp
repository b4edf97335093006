// Offline engine's stand-in for godot-cpp's <godot_cpp/godot.hpp>.
#pragma once

#include <gdextension_interface.h>

namespace godot {

namespace internal {
// These are declarations of process-wide pointers into the engine's C interface. They must be set
// before code such as memdelete calls through them.
extern GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address;
extern GDExtensionClassLibraryPtr library;
extern void *token;
extern GDExtensionInterfaceClassdbRegisterExtensionClassMethod
		gdextension_interface_classdb_register_extension_class_method;
extern GDExtensionInterfaceClassdbRegisterExtensionClassProperty
		gdextension_interface_classdb_register_extension_class_property;
extern GDExtensionInterfaceObjectDestroy gdextension_interface_object_destroy;
extern GDExtensionInterfaceObjectGetInstanceFromId gdextension_interface_object_get_instance_from_id;
extern GDExtensionInterfaceObjectGetInstanceBinding gdextension_interface_object_get_instance_binding;
extern GDExtensionInterfaceObjectSetInstanceBinding gdextension_interface_object_set_instance_binding;
} // namespace internal

// Each named level takes its number from the C interface, so converting between the two enums is a
// plain cast. MAX is one past EDITOR and is a bound, not a level.
enum ModuleInitializationLevel {
	MODULE_INITIALIZATION_LEVEL_CORE = GDEXTENSION_INITIALIZATION_CORE,
	MODULE_INITIALIZATION_LEVEL_SERVERS = GDEXTENSION_INITIALIZATION_SERVERS,
	MODULE_INITIALIZATION_LEVEL_SCENE = GDEXTENSION_INITIALIZATION_SCENE,
	MODULE_INITIALIZATION_LEVEL_EDITOR = GDEXTENSION_INITIALIZATION_EDITOR,
	MODULE_INITIALIZATION_LEVEL_MAX
};

class GDExtensionBinding {
public:
	using Callback = void (*)(ModuleInitializationLevel p_level);

	// Collects an extension's start-up settings: construct it with the entry point's three
	// arguments, register the callbacks and the minimum level, then finish with init().
	class InitObject {
		GDExtensionInterfaceGetProcAddress get_proc_address;
		GDExtensionClassLibraryPtr library;
		// Points at a struct owned elsewhere, which must outlive this object. The const methods
		// below can still write through it.
		GDExtensionInitialization *initialization;

	public:
		InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address, GDExtensionClassLibraryPtr p_library,
				GDExtensionInitialization *r_initialization);
		// The callback receives the level as its argument, so one function can serve several
		// levels by testing it.
		void register_initializer(Callback p_init) const;
		void register_terminator(Callback p_init) const;
		void set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const;
		GDExtensionBool init() const;
	};
};

} // namespace godot
