// How the engine's own classes join the class database. An engine class declares its
// properties, signals and methods in a protected _bind_methods, as Godot's do, so the class
// macro befriends ClassRegistration to let the engine run it.
#pragma once

#include <godot_cpp/core/class_db.hpp>

#include <core/class_info.hpp>

#include <type_traits>

namespace godot {

class ClassRegistration {
public:
	template <typename T> static void register_class() {
		offline_detail::ClassInfo info;
		info.name = T::get_class_static();
		info.parent_name = T::get_parent_class_static();
		if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
			info.create = []() -> Object * { return memnew(T); };
		}
		info.frame_callbacks = ClassDB::_frame_callbacks<T>();
		if (!offline_detail::register_class(std::move(info))) {
			return;
		}
		if constexpr (!std::is_same_v<T, Object>) {
			if (&T::_bind_methods != &T::parent_type::_bind_methods) {
				T::_bind_methods();
			}
		}
	}
};

} // namespace godot

namespace godot::offline_detail {

// Registers the engine's classes once; safe to call from every entry point.
void register_engine_classes();
// Adds a part's types, registered after the core's (at once when those are registered already).
void add_engine_types(void (*p_register)());

} // namespace godot::offline_detail
