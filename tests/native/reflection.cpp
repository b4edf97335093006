/*
 * Compares what the engine's ClassDB reports for one class with a hand-written list of its
 * properties and methods. Both lists are read without inherited members, and their sizes are
 * compared before anything is indexed. The entries are then matched by position, so the order of
 * binding matters as much as the content. The helpers compare single dictionaries and report
 * mismatches through the Case they are given.
 */
#include "reflection.hpp"

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/dictionary.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <string>

using namespace godot;

namespace quillmoor::native {

namespace {

// Names come as String or StringName depending on the entry and the engine's version.
void checkName(Case &t, const Variant &p_got, const std::string &p_want, const std::string &p_what) {
	t.checkEqual(String(p_got), String(p_want.c_str()), p_what);
}

// Serves a property list entry, a getter's return value and a setter's argument alike, because the
// engine describes all three with the same keys.
void checkDescription(Case &t, const Dictionary &p_info, const ExposedProperty &p_property, const std::string &p_what) {
	t.checkEqual(p_info["type"], int64_t(p_property.type), p_what + " type");
	checkName(t, p_info["name"], p_property.name, p_what + " name");
	checkName(t, p_info["class_name"], p_property.valueClass, p_what + " class_name");
	t.checkEqual(p_info["hint"], p_property.hint, p_what + " hint");
	checkName(t, p_info["hint_string"], p_property.hintString, p_what + " hint_string");
	// ExposedProperty has no field for usage, so a property bound with any other usage fails here.
	t.checkEqual(p_info["usage"], int64_t(PROPERTY_USAGE_DEFAULT), p_what + " usage");
}

// The return value is left to the caller: a getter returns its property's description, a plain
// method nothing.
void checkPlainMethod(Case &t, const Dictionary &p_method, const std::string &p_name) {
	checkName(t, p_method["name"], p_name, "method name");
	t.checkEqual(p_method["flags"], int64_t(METHOD_FLAGS_DEFAULT), p_name + " flags");
	t.checkEqual(int64_t(Array(p_method["args"]).size()), int64_t(0), p_name + " arguments");
}

} // namespace

void checkExposedMembers(Case &t, const char *p_class, const std::vector<ExposedProperty> &p_properties,
		const std::vector<const char *> &p_methods) {
	ClassDBSingleton *db = ClassDBSingleton::get_singleton();
	const TypedArray<Dictionary> properties = db->class_get_property_list(p_class, true);
	const TypedArray<Dictionary> methods = db->class_get_method_list(p_class, true);
	// Five properties and one plain method make 2 * 5 + 1 = 11 methods. The return keeps the
	// indexing below within both lists.
	if (!t.checkEqual(int64_t(properties.size()), int64_t(p_properties.size()), "the number of properties") ||
			!t.checkEqual(int64_t(methods.size()), int64_t(2 * p_properties.size() + p_methods.size()),
					"the number of methods")) {
		return;
	}
	for (size_t i = 0; i < p_properties.size(); i++) {
		const ExposedProperty &property = p_properties[i];
		const std::string name = property.name;
		checkDescription(t, properties[int64_t(i)], property, name);
		// The pair of property i sits at 2i and 2i + 1: for i = 2, the getter is method 4 and the
		// setter method 5.
		const Dictionary getter = methods[int64_t(2 * i)];
		const Dictionary setter = methods[int64_t(2 * i + 1)];
		checkPlainMethod(t, getter, "_mproxy_get_" + name);
		checkDescription(t, getter["return"], property, "_mproxy_get_" + name + " return");
		checkName(t, setter["name"], "_mproxy_set_" + name, "setter name");
		t.checkEqual(setter["flags"], int64_t(METHOD_FLAGS_DEFAULT), "_mproxy_set_" + name + " flags");
		const Array arguments = setter["args"];
		// The argument is read only when there is exactly one, so an empty list is reported
		// without being indexed.
		if (t.checkEqual(int64_t(arguments.size()), int64_t(1), "_mproxy_set_" + name + " arguments")) {
			checkDescription(t, arguments[0], property, "_mproxy_set_" + name + " argument");
		}
		t.checkEqual(Dictionary(setter["return"])["type"], int64_t(Variant::NIL), "_mproxy_set_" + name + " return");
	}
	for (size_t i = 0; i < p_methods.size(); i++) {
		// Plain methods follow all the pairs: after five properties, the first one is at index 10.
		const Dictionary method = methods[int64_t(2 * p_properties.size() + i)];
		checkPlainMethod(t, method, p_methods[i]);
		t.checkEqual(
				Dictionary(method["return"])["type"], int64_t(Variant::NIL), std::string(p_methods[i]) + " return");
	}
}

} // namespace quillmoor::native
