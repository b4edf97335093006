// What the engine's class database shows of a class's own members under the member convention.
#pragma once

#include "case.hpp"

#include <godot_cpp/variant/variant.hpp>

#include <cstdint>
#include <vector>

namespace quillmoor::native {

struct ExposedProperty {
	const char *name;
	godot::Variant::Type type;
	int64_t hint;
	const char *hintString;
	const char *valueClass; // class_name: the class of an object value, empty for a number
};

// Checks that p_class shows exactly these properties and plain methods: each property described as
// declared, its getter and then its setter bound before the next property's (the getter returning
// the property's description, the setter taking it as its one argument), then the plain methods,
// taking and returning nothing, every method with METHOD_FLAGS_DEFAULT.
void checkExposedMembers(Case &t, const char *p_class, const std::vector<ExposedProperty> &p_properties,
		const std::vector<const char *> &p_methods);

} // namespace quillmoor::native
