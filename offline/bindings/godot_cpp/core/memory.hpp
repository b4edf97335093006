// Offline engine's stand-in for godot-cpp's <godot_cpp/core/memory.hpp>.
#pragma once

#include <godot_cpp/godot.hpp>

#include <type_traits>

namespace godot {

class Wrapped;

template <typename T> T *_post_initialize(T *p_object) {
	return p_object;
}

// An engine object is destroyed by the engine.
// The bindings read the object's engine pointer first, so a null one does not survive there:
// here the engine hears of it and reports it.
template <typename T> void memdelete(T *p_class) {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		::godot::internal::gdextension_interface_object_destroy(p_class ? p_class->_owner : nullptr);
	} else {
		delete p_class;
	}
}

} // namespace godot

#define memnew(m_class) ::godot::_post_initialize(new m_class)
