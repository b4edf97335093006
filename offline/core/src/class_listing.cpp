/*
 * Turns class records into arrays of dictionaries for reflection. listing() walks the class chain
 * and reads the list chosen by its member pointer, and the type of each entry selects the
 * to_dictionary() overload that shapes it. Methods and signals share one builder, so their
 * dictionaries have the same keys.
 */
#include <godot_cpp/core/object.hpp>

#include <core/class_info.hpp>
#include <core/class_listing.hpp>

#include <vector>

namespace godot {

// Reflection in the engine's dictionary form.

namespace offline_detail {

Dictionary property_to_dictionary(const PropertyInfo &p_info) {
	Dictionary d;
	d["name"] = p_info.name;
	d["class_name"] = p_info.class_name;
	// Enums and flags are widened to int64_t, the integer type a Variant holds.
	d["type"] = int64_t(p_info.type);
	d["hint"] = int64_t(p_info.hint);
	d["hint_string"] = p_info.hint_string;
	d["usage"] = int64_t(p_info.usage);
	return d;
}

template <typename Visit> static void for_each_class(const StringName &p_class, bool p_no_inheritance, Visit p_visit) {
	find_in_chain(p_class, [&](const ClassInfo &p_info) {
		p_visit(p_info);
		// True ends the walk, so p_no_inheritance stops it after p_class; otherwise it goes on to
		// the top.
		return p_no_inheritance;
	});
}

// Methods and signals take one form: a signal is listed as a method that returns nothing.
static Dictionary method_dictionary(const StringName &p_name, const std::vector<PropertyInfo> &p_arguments,
		uint32_t p_flags, const PropertyInfo &p_return) {
	Dictionary d;
	d["name"] = p_name;
	Array args;
	for (const PropertyInfo &arg : p_arguments) {
		args.push_back(property_to_dictionary(arg));
	}
	d["args"] = args;
	d["default_args"] = Array();
	d["flags"] = int64_t(p_flags);
	d["id"] = int64_t(0);
	d["return"] = property_to_dictionary(p_return);
	return d;
}

static Dictionary to_dictionary(const PropertyEntry &p_property) {
	return property_to_dictionary(p_property.info);
}
static Dictionary to_dictionary(const MethodEntry &p_method) {
	// Without a return value a default PropertyInfo is described, so the "return" key is present
	// either way.
	return method_dictionary(p_method.name, p_method.arguments, p_method.flags,
			p_method.has_return ? p_method.return_info : PropertyInfo());
}
static Dictionary to_dictionary(const MethodInfo &p_signal) {
	return method_dictionary(p_signal.name, p_signal.arguments, p_signal.flags, PropertyInfo());
}

// What the classes from p_class up declare in one of their lists, nearest class first.
template <auto Entries> static TypedArray<Dictionary> listing(const StringName &p_class, bool p_no_inheritance) {
	TypedArray<Dictionary> result;
	// With 2 properties in a class and 3 in its parent this gives 5 entries, or 2 with
	// p_no_inheritance. Nothing is merged: a name declared in both classes is listed twice.
	for_each_class(p_class, p_no_inheritance, [&](const ClassInfo &p_info) {
		for (const auto &entry : p_info.*Entries) {
			result.push_back(to_dictionary(entry));
		}
	});
	return result;
}

TypedArray<Dictionary> property_list(const StringName &p_class, bool p_no_inheritance) {
	// Engine properties share this list with those of extensions, so both appear.
	return listing<&ClassInfo::properties>(p_class, p_no_inheritance);
}
TypedArray<Dictionary> method_list(const StringName &p_class, bool p_no_inheritance) {
	// Methods added by add_engine_method() are kept in engine_methods and do not appear here.
	return listing<&ClassInfo::methods>(p_class, p_no_inheritance);
}
TypedArray<Dictionary> signal_list(const StringName &p_class, bool p_no_inheritance) {
	return listing<&ClassInfo::signals>(p_class, p_no_inheritance);
}

} // namespace offline_detail

} // namespace godot
