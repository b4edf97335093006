/*
 * Pairs object creation and destruction: memnew is a plain new, while memdelete first hands
 * objects derived from Wrapped to predelete.
 */
#pragma once

#include <type_traits>

namespace godot {

class Wrapped;
namespace offline_detail {
void predelete(Wrapped *p_object);
} // namespace offline_detail

template <typename T>
T *_post_initialize(T *p_object) {
	return p_object;
}

template <typename T>
void memdelete(T *p_object) {
	if constexpr (std::is_base_of_v<Wrapped, T>) {
		// Must precede delete, while the object is still whole.
		offline_detail::predelete(p_object);
	}
	delete p_object;
}

} // namespace godot

#define memnew(m_class) ::godot::_post_initialize(new m_class)
