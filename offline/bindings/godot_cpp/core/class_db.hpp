// Offline engine's stand-in for godot-cpp's <godot_cpp/core/class_db.hpp>.
#pragma once

#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <type_traits>
#include <vector>

namespace godot {

class Node;

// The bindings' registration side: classes, their signals and properties, and the engine's
// queries that the bindings forward.
class ClassDB {
public:
	template <typename T, bool is_abstract = false> static void register_class(bool p_virtual = false) {
		(void)p_virtual;
		Object *(*create)() = nullptr;
		if constexpr (!is_abstract) {
			create = []() -> Object * { return memnew(T); };
		}
		const auto to_instance = [](Object *p_object) -> void * { return static_cast<T *>(p_object); };
		if (_register_extension_class(
					T::get_class_static(), T::get_parent_class_static(), create, to_instance, _frame_callbacks<T>())) {
			T::initialize_class();
		}
	}
	template <typename T> static void register_abstract_class() { register_class<T, true>(); }
	template <typename T> static void register_runtime_class() { register_class<T>(); }

	static void add_signal(const StringName &p_class, const MethodInfo &p_signal);
	static void add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter,
			const StringName &p_getter, int p_index = -1);

	// The engine's queries, forwarded as the bindings do.
	static bool class_exists(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	static Variant instantiate(const StringName &p_class);
	static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);

private:
	friend class ClassRegistration;

	static bool _register_extension_class(const StringName &p_name, const StringName &p_parent, Object *(*p_create)(),
			void *(*p_to_instance)(Object *), uint32_t p_frame_callbacks);

	// Which frame callbacks a class overrides (1: _process, 2: _physics_process), so that the
	// tree walks only the nodes that have something to do.
	template <typename C, typename R, typename... A> static constexpr bool _declared_by_node(R (C::*)(A...)) {
		return std::is_same_v<C, Node>;
	}
	template <typename T> static constexpr uint32_t _frame_callbacks() {
		if constexpr (requires {
						  &T::_process;
						  &T::_physics_process;
					  }) {
			return (_declared_by_node(&T::_process) ? 0u : 1u) | (_declared_by_node(&T::_physics_process) ? 0u : 2u);
		} else {
			return 0;
		}
	}
};

} // namespace godot

#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>();
#define GDREGISTER_VIRTUAL_CLASS(m_class) ::godot::ClassDB::register_class<m_class>(true);
#define GDREGISTER_ABSTRACT_CLASS(m_class) ::godot::ClassDB::register_abstract_class<m_class>();
#define GDREGISTER_RUNTIME_CLASS(m_class) ::godot::ClassDB::register_runtime_class<m_class>();
#define ADD_SIGNAL(m_signal) ::godot::ClassDB::add_signal(get_class_static(), m_signal)
#define D_METHOD(m_name, ...) ::godot::StringName(m_name)
