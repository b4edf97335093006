// The engine interface calls this library makes itself, past godot-cpp's classes: declaring its
// members exactly (members.hpp), finding an object by its id (node_ref.hpp) and keeping an
// instance's binding (instance_binding.hpp).
//
// This header exists because the two generations of the bindings keep these calls, and the
// library handle and token they take, in different places:
//   godot-cpp 4.3
//       godot::internal::gdextension_interface_<call>, godot::internal::library, ::token
//   godot-cpp 10
//       godot::gdextension_interface::<call>, ::library, ::token
// godot-cpp 10 declares them in a header of its own, so its presence tells the two apart with no
// help from the build. This is the one place in src/ that looks; everything else calls the
// functions below.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/godot.hpp>

#include <cstdint>

#if __has_include(<godot_cpp/core/gdextension_interface_loader.hpp>)
#include <godot_cpp/core/gdextension_interface_loader.hpp>
#define QUILLMOOR_RAW_CALL(m_call) ::godot::gdextension_interface::m_call
#define QUILLMOOR_RAW_LIBRARY ::godot::gdextension_interface::library
#define QUILLMOOR_RAW_TOKEN ::godot::gdextension_interface::token
#else
#define QUILLMOOR_RAW_CALL(m_call) ::godot::internal::gdextension_interface_##m_call
#define QUILLMOOR_RAW_LIBRARY ::godot::internal::library
#define QUILLMOOR_RAW_TOKEN ::godot::internal::token
#endif

namespace quillmoor::raw {

// The live object with this id, or null once it is gone.
inline GDExtensionObjectPtr objectFromId(uint64_t p_id) {
	return QUILLMOOR_RAW_CALL(object_get_instance_from_id)(p_id);
}

// This library's binding on the engine object, or null when it has none; never creates one.
inline void *instanceBinding(GDExtensionObjectPtr p_object) {
	return QUILLMOOR_RAW_CALL(object_get_instance_binding)(p_object, QUILLMOOR_RAW_TOKEN, nullptr);
}

inline void setInstanceBinding(
		GDExtensionObjectPtr p_object, void *p_instance, const GDExtensionInstanceBindingCallbacks *p_callbacks) {
	QUILLMOOR_RAW_CALL(object_set_instance_binding)(p_object, QUILLMOOR_RAW_TOKEN, p_instance, p_callbacks);
}

inline void registerClassMethod(GDExtensionConstStringNamePtr p_class, const GDExtensionClassMethodInfo *p_info) {
	QUILLMOOR_RAW_CALL(classdb_register_extension_class_method)(QUILLMOOR_RAW_LIBRARY, p_class, p_info);
}

inline void registerClassProperty(GDExtensionConstStringNamePtr p_class, const GDExtensionPropertyInfo *p_info,
		GDExtensionConstStringNamePtr p_setter, GDExtensionConstStringNamePtr p_getter) {
	QUILLMOOR_RAW_CALL(classdb_register_extension_class_property)
	(QUILLMOOR_RAW_LIBRARY, p_class, p_info, p_setter, p_getter);
}

} // namespace quillmoor::raw

#undef QUILLMOOR_RAW_CALL
#undef QUILLMOOR_RAW_LIBRARY
#undef QUILLMOOR_RAW_TOKEN
