/*
 * Compares a class's reflected properties and methods with an expected list. expectExposedMembers
 * fetches both lists, checks their sizes and then walks them by index, so the order of
 * registration matters. The two helpers check one dictionary each with non-fatal expectations, so
 * a single run reports every mismatch they find.
 */
#include "reflection.hpp"

#include "fixtures.hpp"

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/global_constants.hpp>

#include <string>

using namespace godot;

namespace quillmoor::testing {

// Applied to the property, the getter's return value and the setter's argument in turn, so all
// three must agree.
static void expectDescription(const Dictionary &p_info, const ExposedProperty &p_property) {
	EXPECT_EQ(int64_t(p_info["type"]), int64_t(p_property.type));
	EXPECT_EQ(text(p_info["name"]), p_property.name);
	EXPECT_EQ(text(p_info["class_name"]), p_property.valueClass);
	EXPECT_EQ(int64_t(p_info["hint"]), p_property.hint);
	EXPECT_EQ(text(p_info["hint_string"]), p_property.hintString);
	EXPECT_EQ(int64_t(p_info["usage"]), int64_t(PROPERTY_USAGE_DEFAULT));
}

static void expectPlainMethod(const Dictionary &p_method, const std::string &p_name) {
	EXPECT_EQ(text(p_method["name"]), p_name);
	EXPECT_EQ(int64_t(p_method["flags"]), int64_t(METHOD_FLAGS_DEFAULT));
	EXPECT_EQ(Array(p_method["args"]).size(), 0);
}

void expectExposedMembers(const char *p_class, const std::vector<ExposedProperty> &p_properties,
		const std::vector<const char *> &p_methods) {
	ClassDBSingleton *db = ClassDBSingleton::get_singleton();
	// Passing true leaves out inherited members, so the counts below cover the class's own alone.
	const TypedArray<Dictionary> properties = db->class_get_property_list(p_class, true);
	const TypedArray<Dictionary> methods = db->class_get_method_list(p_class, true);
	// The size checks must be fatal, because the loops index both lists by the expected counts.
	ASSERT_EQ(size_t(properties.size()), p_properties.size());
	ASSERT_EQ(size_t(methods.size()), 2 * p_properties.size() + p_methods.size());
	for (size_t i = 0; i < p_properties.size(); i++) {
		const ExposedProperty &property = p_properties[i];
		SCOPED_TRACE(property.name);
		expectDescription(properties[int64_t(i)], property);
		// Accessors come in pairs: property 1 has its getter at index 2 and its setter at 3, and
		// with two properties the plain methods start at 4.
		const Dictionary getter = methods[int64_t(2 * i)];
		const Dictionary setter = methods[int64_t(2 * i + 1)];
		expectPlainMethod(getter, std::string("_mproxy_get_") + property.name);
		expectDescription(getter["return"], property);
		EXPECT_EQ(text(setter["name"]), std::string("_mproxy_set_") + property.name);
		EXPECT_EQ(int64_t(setter["flags"]), int64_t(METHOD_FLAGS_DEFAULT));
		// Fatal, since the next line reads element 0.
		ASSERT_EQ(Array(setter["args"]).size(), 1);
		expectDescription(Array(setter["args"])[0], property);
		EXPECT_EQ(int64_t(Dictionary(setter["return"])["type"]), int64_t(Variant::NIL));
	}
	for (size_t i = 0; i < p_methods.size(); i++) {
		const Dictionary method = methods[int64_t(2 * p_properties.size() + i)];
		expectPlainMethod(method, p_methods[i]);
		EXPECT_EQ(int64_t(Dictionary(method["return"])["type"]), int64_t(Variant::NIL));
	}
}

} // namespace quillmoor::testing
