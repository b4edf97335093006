/*
 * Holds a call target in one of two forms: an object id with a method name, or a CallableCustom
 * that answers for itself and takes precedence when set. The id is looked up in ObjectDB at each
 * use, so a freed object turns up as null, not as a dangling pointer.
 */
#include <godot_cpp/classes/object.hpp>
#include <godot_cpp/core/object.hpp>
#include <godot_cpp/variant/callable.hpp>
#include <godot_cpp/variant/callable_custom.hpp>

namespace godot {

bool CallableCustom::is_valid() const {
	return ObjectDB::get_instance(get_object()) != nullptr;
}

Callable::Callable(Object *p_object, const StringName &p_method) :
		object(p_object ? p_object->get_instance_id() : 0), method(p_method) {}

Callable::Callable(CallableCustom *p_custom) : custom(p_custom) {}

bool Callable::is_valid() const {
	if (custom) {
		return custom->is_valid();
	}
	Object *target = ObjectDB::get_instance(object);
	return target && target->has_method(method);
}

Object *Callable::get_object() const {
	return ObjectDB::get_instance(get_object_id());
}

ObjectID Callable::get_object_id() const {
	return custom ? custom->get_object() : object;
}

void Callable::callp(const Variant **p_args, int p_argcount, Variant &r_return, GDExtensionCallError &r_error) const {
	if (custom) {
		custom->call(p_args, p_argcount, r_return, r_error);
		return;
	}
	Object *target = ObjectDB::get_instance(object);
	if (!target) {
		// r_return is left as it was, so the caller has to look at r_error.
		r_error.error = GDEXTENSION_CALL_ERROR_INSTANCE_IS_NULL;
		return;
	}
	r_return = target->callp(method, p_args, p_argcount, r_error);
}

bool Callable::operator==(const Callable &p_other) const {
	if (custom || p_other.custom) {
		if (!custom || !p_other.custom) {
			return false;
		}
		if (custom == p_other.custom) {
			return true;
		}
		// Both sides must name the same comparison function before it runs, since it is handed
		// both customs and has to understand each.
		auto equal = custom->get_compare_equal_func();
		return equal == p_other.custom->get_compare_equal_func() && equal(custom.get(), p_other.custom.get());
	}
	return object == p_other.object && method == p_other.method;
}

} // namespace godot
