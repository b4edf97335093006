// The engine's class database: every class, engine and extension, with what it declares.
#pragma once

#include <gdextension_interface.h>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/core/property_info.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <vector>

namespace godot::offline_detail {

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
	// An extension's property: reached through its accessor methods.
	StringName setter;
	StringName getter;
	// An engine class's own property: served by the class itself, refusing a bad value.
	bool (*engine_set)(Object *p_object, const Variant &p_value) = nullptr;
	Variant (*engine_get)(const Object *p_object) = nullptr;
};

// An engine class's method, reached by name through call(); false when the arguments do not do.
struct EngineMethod {
	StringName name;
	bool (*call)(Object *p_object, const Variant **p_args, int p_argcount, Variant &r_ret) = nullptr;
};

struct ClassInfo {
	StringName name;
	StringName parent_name;
	ClassInfo *parent = nullptr;
	Object *(*create)() = nullptr;
	void *(*to_instance)(Object *) = nullptr;
	bool is_extension = false;
	int level = 0;
	// The frame callbacks the class overrides: 1 for _process, 2 for _physics_process.
	uint32_t frame_callbacks = 0;
	std::vector<MethodEntry> methods;
	std::vector<EngineMethod> engine_methods;
	std::vector<PropertyEntry> properties;
	std::vector<MethodInfo> signals;

	const MethodEntry *find_method(const StringName &p_name) const;
	const EngineMethod *find_engine_method(const StringName &p_name) const;
	const PropertyEntry *find_property(const StringName &p_name) const;
	bool has_signal(const StringName &p_name) const;
};

ClassInfo *find_class(const StringName &p_class);
// The class of an object as the database has it.
const ClassInfo *class_of(const Object *p_object);

// Walks p_class and then its ancestors, nearest first, until p_visit returns true for one;
// returns that one, or null.
template <typename Visit> const ClassInfo *find_in_chain(const ClassInfo *p_class, Visit p_visit) {
	for (const ClassInfo *info = p_class; info; info = info->parent) {
		if (p_visit(*info)) {
			return info;
		}
	}
	return nullptr;
}
template <typename Visit> const ClassInfo *find_in_chain(const StringName &p_class, Visit p_visit) {
	return find_in_chain(find_class(p_class), p_visit);
}

// Refuses a name already taken or a parent not registered yet.
bool register_class(ClassInfo p_info);
void unregister_class(const StringName &p_class);
// Unregisters every extension class of a level, newest first, as the bindings do.
void unregister_level(int p_level);
std::vector<StringName> class_list();
// The level whose initializer is running; extension classes registered now belong to it.
int &current_level();

// The object behind an engine property's or method's pointer, as the class that declared it.
template <typename T> T &self(Object *p_object) {
	return *static_cast<T *>(p_object);
}
template <typename T> const T &self(const Object *p_object) {
	return *static_cast<const T *>(p_object);
}

void add_engine_property(const StringName &p_class, const PropertyInfo &p_info,
		bool (*p_set)(Object *, const Variant &), Variant (*p_get)(const Object *));
void add_engine_method(const StringName &p_class, const StringName &p_name,
		bool (*p_call)(Object *, const Variant **, int, Variant &));

} // namespace godot::offline_detail
