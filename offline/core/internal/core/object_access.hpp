// What the engine does to any object and the bindings' Object leaves out: its class name as
// the database knows it, its notifications, and a set that tells whether the value was taken.
#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class ObjectAccess {
public:
	// Both are virtual members of Wrapped, reached through it: Wrapped befriends this class,
	// the classes that override them need not.
	static const StringName &class_name(const Object *p_object) {
		return static_cast<const Wrapped *>(p_object)->_get_class_namev();
	}

	// Sends an engine notification, which classes receive through a protected member.
	static void notify(Object *p_object, int p_what, bool p_reversed = false) {
		static_cast<Wrapped *>(p_object)->_notificationv(p_what, p_reversed);
	}
};

} // namespace godot

namespace godot::offline_detail {

// Object::set that tells whether the value was taken: a property with a setter always takes
// it (the setter judges the value), anything else is up to the class's engine-side setter.
bool set_accepted(Object *p_object, const StringName &p_property, const Variant &p_value);

} // namespace godot::offline_detail
