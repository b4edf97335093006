// The bindings' entry side as the engine meets it: the raw registration calls the extension
// makes through its interface pointers, the interface lookup, and the initialization object.
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/godot.hpp>
#include <offline/text.hpp>

#include <core/class_info.hpp>
#include <core/gdextension_binding.hpp>

namespace godot {

// The raw registration interface, as the engine exposes it to extensions.

static PropertyInfo from_native(const GDExtensionPropertyInfo &p_info) {
	// The strings are copied, so the result does not depend on the caller's structure afterwards.
	// A null string pointer becomes an empty value.
	PropertyInfo info;
	info.type = Variant::Type(p_info.type);
	info.name = p_info.name ? *static_cast<const StringName *>(p_info.name) : StringName();
	info.class_name = p_info.class_name ? *static_cast<const StringName *>(p_info.class_name) : StringName();
	info.hint = p_info.hint;
	info.hint_string = p_info.hint_string ? *static_cast<const String *>(p_info.hint_string) : String();
	info.usage = p_info.usage;
	return info;
}

// Enters one bound method in its class's record. The class must be registered already, and a name
// bound twice on the same class keeps its first binding. Both refusals are only printed, as the
// caller gets no result back.
static void register_extension_class_method(GDExtensionClassLibraryPtr, GDExtensionConstStringNamePtr p_class_name,
		const GDExtensionClassMethodInfo *p_method_info) {
	offline_detail::ClassInfo *info = offline_detail::find_class(*static_cast<const StringName *>(p_class_name));
	ERR_FAIL_NULL(info);
	offline_detail::MethodEntry entry;
	entry.name = *static_cast<const StringName *>(p_method_info->name);
	if (info->find_method(entry.name)) {
		ERR_PRINT((std::string("Method '") + offline::std_string(entry.name) + "' already registered.").c_str());
		return;
	}
	entry.flags = p_method_info->method_flags;
	entry.has_return = p_method_info->has_return_value;
	// The return description may be missing even when a value is returned; the entry then keeps
	// its default one.
	if (entry.has_return && p_method_info->return_value_info) {
		entry.return_info = from_native(*p_method_info->return_value_info);
	}
	for (uint32_t i = 0; i < p_method_info->argument_count; i++) {
		entry.arguments.push_back(from_native(p_method_info->arguments_info[i]));
	}
	// Stored as bare pointers, so what they point to has to last as long as the entry is used.
	entry.userdata = p_method_info->method_userdata;
	entry.call_func = p_method_info->call_func;
	entry.ptrcall_func = p_method_info->ptrcall_func;
	info->methods.push_back(entry);
}

// The names are read without a null test: a property without a setter or getter passes an empty
// StringName, not a null pointer. ClassDB::add_property() then expects any named accessor to be
// registered already.
static void register_extension_class_property(GDExtensionClassLibraryPtr, GDExtensionConstStringNamePtr p_class_name,
		const GDExtensionPropertyInfo *p_info, GDExtensionConstStringNamePtr p_setter,
		GDExtensionConstStringNamePtr p_getter) {
	ClassDB::add_property(*static_cast<const StringName *>(p_class_name), from_native(*p_info),
			*static_cast<const StringName *>(p_setter), *static_cast<const StringName *>(p_getter));
}

// Finds an interface function by name; a null name is treated as an unknown one and gives null.
// The function comes back under a generic pointer type, so the receiver must cast it to its exact
// signature before calling, as InitObject::init() does.
static GDExtensionInterfaceFunctionPtr engine_get_proc_address(const char *p_name) {
	std::string name = p_name ? p_name : "";
	if (name == "classdb_register_extension_class_method") {
		return reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&register_extension_class_method);
	}
	if (name == "classdb_register_extension_class_property") {
		return reinterpret_cast<GDExtensionInterfaceFunctionPtr>(&register_extension_class_property);
	}
	return nullptr;
}

// The binding's side: the interface pointers it keeps and the initialization it installs.

namespace internal {
// These stay null until InitObject::init() fills them in, so registration through them has to wait
// for that.
GDExtensionInterfaceGetProcAddress gdextension_interface_get_proc_address = nullptr;
GDExtensionClassLibraryPtr library = nullptr;
void *token = nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassMethod gdextension_interface_classdb_register_extension_class_method =
		nullptr;
GDExtensionInterfaceClassdbRegisterExtensionClassProperty
		gdextension_interface_classdb_register_extension_class_property = nullptr;
} // namespace internal

namespace {
// Shared by all InitObjects, because the level functions are plain functions that ignore their
// userdata. A callback registered later replaces the earlier one.
GDExtensionBinding::Callback init_callback = nullptr;
GDExtensionBinding::Callback terminate_callback = nullptr;
// Used unless another level is set before init(), which copies the value into the engine's
// structure.
ModuleInitializationLevel minimum_level = MODULE_INITIALIZATION_LEVEL_CORE;

void initialize_level(void *, GDExtensionInitializationLevel p_level) {
	// Set before the callback, since classes registered in it are stamped with the current level.
	offline_detail::current_level() = int(p_level);
	if (init_callback) {
		init_callback(ModuleInitializationLevel(p_level));
	}
}

void deinitialize_level(void *, GDExtensionInitializationLevel p_level) {
	offline_detail::current_level() = int(p_level);
	if (terminate_callback) {
		terminate_callback(ModuleInitializationLevel(p_level));
	}
	// Comes after the terminator, which can therefore still look up the classes of this level.
	// Classes registered at level 2 go when level 2 ends, while those of level 1 stay.
	offline_detail::unregister_level(int(p_level));
}
} // namespace

GDExtensionBinding::InitObject::InitObject(GDExtensionInterfaceGetProcAddress p_get_proc_address,
		GDExtensionClassLibraryPtr p_library, GDExtensionInitialization *r_initialization) :
		get_proc_address(p_get_proc_address), library(p_library), initialization(r_initialization) {}

void GDExtensionBinding::InitObject::register_initializer(Callback p_init) const {
	init_callback = p_init;
}
void GDExtensionBinding::InitObject::register_terminator(Callback p_init) const {
	terminate_callback = p_init;
}
void GDExtensionBinding::InitObject::set_minimum_library_initialization_level(ModuleInitializationLevel p_level) const {
	minimum_level = p_level;
}

// Connects the two sides: it keeps the engine's pointers, resolves the two registration functions
// by name and fills the caller's structure with the level functions. The minimum level must be set
// before this runs. The callbacks are read only when a level starts or ends, so they may be
// registered later, up to that point.
GDExtensionBool GDExtensionBinding::InitObject::init() const {
	internal::gdextension_interface_get_proc_address = get_proc_address;
	internal::library = library;
	internal::gdextension_interface_classdb_register_extension_class_method =
			reinterpret_cast<GDExtensionInterfaceClassdbRegisterExtensionClassMethod>(
					get_proc_address("classdb_register_extension_class_method"));
	internal::gdextension_interface_classdb_register_extension_class_property =
			reinterpret_cast<GDExtensionInterfaceClassdbRegisterExtensionClassProperty>(
					get_proc_address("classdb_register_extension_class_property"));
	initialization->minimum_initialization_level = GDExtensionInitializationLevel(minimum_level);
	initialization->userdata = nullptr;
	initialization->initialize = &initialize_level;
	initialization->deinitialize = &deinitialize_level;
	return 1;
}

namespace offline_detail {
// Gives the engine's lookup function in the type that InitObject takes as its first argument.
GDExtensionInterfaceGetProcAddress engine_proc_address() {
	return &engine_get_proc_address;
}
} // namespace offline_detail

} // namespace godot
