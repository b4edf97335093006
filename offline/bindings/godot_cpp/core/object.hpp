// Offline engine's stand-in for godot-cpp's <godot_cpp/core/object.hpp>.
#pragma once

#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/property_info.hpp>

#include <vector>

namespace godot {

// Describes a method or signal signature: name, return value and arguments in declaration order.
struct MethodInfo {
	StringName name;
	PropertyInfo return_val;
	uint32_t flags = METHOD_FLAGS_DEFAULT;
	int id = 0;
	std::vector<PropertyInfo> arguments;
	std::vector<Variant> default_arguments;

	MethodInfo() = default;
	MethodInfo(StringName p_name) : name(p_name) {}
	template <typename... Args>
	MethodInfo(StringName p_name, const Args &...p_args) : name(p_name), arguments{ p_args... } {}
	MethodInfo(Variant::Type p_ret, StringName p_name) : name(p_name) { return_val.type = p_ret; }
	// A leading PropertyInfo selects this overload and becomes the return value; the PropertyInfo
	// values after the name become the arguments.
	template <typename... Args>
	MethodInfo(const PropertyInfo &p_ret, StringName p_name, const Args &...p_args) :
			name(p_name), return_val(p_ret), arguments{ p_args... } {}
};

class ObjectDB {
public:
	static Object *get_instance(uint64_t p_object_id);
	template <typename T>
	static T *get_instance(uint64_t p_object_id) {
		// Uses the untyped lookup above, then narrows the result. Callers must test for null,
		// since the id may belong to an object that is already gone.
		return Object::cast_to<T>(get_instance(p_object_id));
	}
};

namespace internal {
Object *get_object_instance_binding(GodotObject *p_engine_object);
} // namespace internal

} // namespace godot
