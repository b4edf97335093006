/*
 * Judges a value read from a file against the property it is meant for and, outside a probe, sets
 * it. apply_checked finds the declaration through find_declared, lets fit_declared_type convert
 * the value in place, then offers the result to the object. A property declared with a setter
 * leaves early, before the type check. The outcome is text: an empty string means the value was
 * taken, and any other string is the message for the user.
 */
#include "property_checks.hpp"

#include "value_parser.hpp"
#include <core/object_access.hpp>
#include <offline/text.hpp>

namespace offline::scene {

using namespace godot;
using text::describe_value;
using text::type_name;
using text::with_article;

namespace {

// The class an OBJECT property's values must be, if it names one.
std::string required_class(const PropertyInfo &p_info) {
	if (p_info.hint == PROPERTY_HINT_RESOURCE_TYPE && !p_info.hint_string.is_empty()) {
		return offline::std_string(p_info.hint_string);
	}
	return offline::std_string(p_info.class_name);
}

std::string describe_property_type(const PropertyInfo &p_info) {
	if (p_info.type == Variant::OBJECT && !required_class(p_info).empty()) {
		return with_article(required_class(p_info));
	}
	return with_article(type_name(p_info.type));
}

// Converts r_value to the declared type where the engine converts on set; false when the
// value does not fit.
bool fit_declared_type(const PropertyInfo &p_info, Variant &r_value) {
	// r_value is written only on a path that returns true, so a refused value is still the one
	// read and the error text can describe it.
	Variant::Type want = p_info.type;
	Variant::Type have = r_value.get_type();
	if (want == Variant::NIL) {
		return true;
	}
	if (want == Variant::OBJECT) {
		if (have == Variant::NIL) {
			return true;
		}
		if (have != Variant::OBJECT) {
			return false;
		}
		Object *object = r_value;
		std::string wanted = required_class(p_info);
		return object && (wanted.empty() || object->is_class(String(wanted)));
	}
	if (want == have) {
		return true;
	}
	// An integer widens, so 5 for a float property becomes 5.0. The reverse falls through to the
	// last return: 5.0 for an integer property is refused.
	if (want == Variant::FLOAT && have == Variant::INT) {
		r_value = double(int64_t(r_value));
		return true;
	}
	if (want == Variant::STRING_NAME && have == Variant::STRING) {
		r_value = StringName(String(r_value));
		return true;
	}
	if (want == Variant::STRING && have == Variant::STRING_NAME) {
		r_value = String(StringName(r_value));
		return true;
	}
	if (want == Variant::NODE_PATH && have == Variant::STRING) {
		r_value = NodePath(String(r_value));
		return true;
	}
	return false;
}

} // namespace

const godot::offline_detail::PropertyEntry *find_declared(const StringName &p_class, const StringName &p_name) {
	const godot::offline_detail::PropertyEntry *found = nullptr;
	godot::offline_detail::find_in_chain(p_class, [&](const godot::offline_detail::ClassInfo &p_info) {
		// Each class visited overwrites found, so the walk has to end on the true returned for a
		// match.
		found = p_info.find_property(p_name);
		return found != nullptr;
	});
	return found;
}

std::string apply_checked(Object *p_target, bool p_is_probe, const StringName &p_name, Variant &r_value) {
	const StringName &class_name = godot::ObjectAccess::class_name(p_target);
	const godot::offline_detail::PropertyEntry *declared = find_declared(class_name, p_name);
	if (declared && !declared->setter.is_empty()) {
		if (!p_is_probe) {
			p_target->set(p_name, r_value);
		}
		return {};
	}
	if (declared && !fit_declared_type(declared->info, r_value)) {
		return "expected " + describe_property_type(declared->info) + " value for '" + offline::std_string(p_name) +
			   "' of " + offline::std_string(class_name) + ", found " + describe_value(r_value);
	}
	// Undeclared names get here too, with their value unconverted, since an object may take a name
	// it does not declare. A probe is really set here as well.
	if (godot::offline_detail::set_accepted(p_target, p_name, r_value)) {
		return {};
	}
	if (declared) {
		return "expected a valid " + type_name(declared->info.type) + " for '" + offline::std_string(p_name) + "' of " +
			   offline::std_string(class_name) + ", found a value it refuses";
	}
	return "expected a property of " + offline::std_string(class_name) + ", found '" + offline::std_string(p_name) +
		   "' (" + describe_value(r_value) + " value it does not take)";
}

} // namespace offline::scene
