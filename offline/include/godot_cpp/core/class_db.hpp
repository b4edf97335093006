/*
 * Records classes with their methods, properties and signals, and answers queries about them by
 * name. The register templates gather in a ClassInfo what depends on the type T, such as its
 * creator, then pass it to _register_class, which needs no template. An extension class binds its
 * members only after that call succeeds. Its level is read from current_level, which must
 * therefore be set before registration starts.
 */
#pragma once

#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <type_traits>
#include <vector>

namespace godot {

// The binding's registration side and the offline engine's class database in one.
class ClassDB {
public:
	struct MethodEntry {
		StringName name;
		uint32_t flags = METHOD_FLAGS_DEFAULT;
		bool has_return = false;
		PropertyInfo return_info;
		std::vector<PropertyInfo> arguments;
		void *userdata = nullptr;
		GDExtensionClassMethodCall call_func = nullptr;
		GDExtensionClassMethodPtrCall ptrcall_func = nullptr;
	};
	struct PropertyEntry {
		PropertyInfo info;
		StringName setter;
		StringName getter;
	};
	struct ClassInfo {
		StringName name;
		StringName parent_name;
		// The register templates give just parent_name and leave this link null.
		ClassInfo *parent = nullptr;
		Object *(*create)() = nullptr;
		void *(*to_instance)(Object *) = nullptr;
		bool is_extension = false;
		int level = 0;
		std::vector<MethodEntry> methods;
		std::vector<PropertyEntry> properties;
		std::vector<MethodInfo> signals;

		const MethodEntry *find_method(const StringName &p_name) const;
		const PropertyEntry *find_property(const StringName &p_name) const;
		bool has_signal(const StringName &p_name) const;
	};

	// The level whose initializer is running; classes registered now belong to it.
	static int current_level;

	template <typename T, bool is_abstract = false>
	static void register_class(bool p_virtual = false) {
		(void)p_virtual;
		ClassInfo info;
		info.name = T::get_class_static();
		info.parent_name = T::get_parent_class_static();
		if constexpr (!is_abstract) {
			// A lambda without captures converts to a plain function pointer, so the type T is
			// remembered without being stored. An abstract class keeps a null creator.
			info.create = []() -> Object * { return memnew(T); };
		}
		// The cast has to happen while T is known: it adjusts the address if T's Object part does
		// not lie at its start, which a void pointer can't do later.
		info.to_instance = [](Object *p_object) -> void * { return static_cast<T *>(p_object); };
		info.is_extension = true;
		info.level = current_level;
		// The order matters: initialize_class binds members to a class that must already be on
		// record. A refused class returns here and binds nothing.
		if (!_register_class(std::move(info))) {
			return;
		}
		T::initialize_class();
	}
	template <typename T>
	static void register_abstract_class() {
		register_class<T, true>();
	}
	template <typename T>
	static void register_runtime_class() {
		register_class<T>();
	}

	static void add_signal(const StringName &p_class, const MethodInfo &p_signal);
	static void add_property(const StringName &p_class, const PropertyInfo &p_pinfo, const StringName &p_setter,
			const StringName &p_getter, int p_index = -1);

	// The engine's queries, forwarded as the bindings do.
	static bool class_exists(const StringName &p_class);
	static StringName get_parent_class(const StringName &p_class);
	static Variant instantiate(const StringName &p_class);
	static bool is_parent_class(const StringName &p_class, const StringName &p_inherits);

	// Offline engine internals.
	template <typename T>
	static void register_engine_class() {
		ClassInfo info;
		info.name = T::get_class_static();
		info.parent_name = T::get_parent_class_static();
		// A type that can't be built without arguments is still registered, just without a
		// creator; memnew(T) would not compile for it.
		if constexpr (!std::is_abstract_v<T> && std::is_default_constructible_v<T>) {
			info.create = []() -> Object * { return memnew(T); };
		}
		// No initialize_class follows, and is_extension stays false, which sets engine classes
		// apart from extension ones.
		_register_class(std::move(info));
	}
	static void add_engine_property(const StringName &p_class, const PropertyInfo &p_pinfo);
	static ClassInfo *find_class(const StringName &p_class);
	static std::vector<StringName> get_class_list();
	static void unregister_class(const StringName &p_class);
	// Unregisters every extension class of a level, newest first, as the bindings do.
	static void deinitialize(int p_level);

private:
	static bool _register_class(ClassInfo p_info);
};

} // namespace godot

// The macro brings its own semicolon, so one written after it adds an empty statement.
#define GDREGISTER_CLASS(m_class) ::godot::ClassDB::register_class<m_class>();
// The true is ignored by register_class, so this has the same effect as GDREGISTER_CLASS.
#define GDREGISTER_VIRTUAL_CLASS(m_class) ::godot::ClassDB::register_class<m_class>(true);
#define GDREGISTER_ABSTRACT_CLASS(m_class) ::godot::ClassDB::register_abstract_class<m_class>();
#define GDREGISTER_RUNTIME_CLASS(m_class) ::godot::ClassDB::register_runtime_class<m_class>();
// The unqualified get_class_static is looked up where the macro stands, so use it inside the
// class's own members, such as _bind_methods.
#define ADD_SIGNAL(m_signal) ::godot::ClassDB::add_signal(get_class_static(), m_signal)
// Keeps the method name and drops the argument names: D_METHOD("move", "speed") becomes
// StringName("move").
#define D_METHOD(m_name, ...) ::godot::StringName(m_name)
