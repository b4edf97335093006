// Offline engine's stand-in for godot-cpp's <godot_cpp/core/property_info.hpp>.
#pragma once

#include <godot_cpp/classes/global_constants.hpp>
#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Describes one property, argument or return value; MethodInfo uses it for both of the latter. A
// default one has type NIL.
struct PropertyInfo {
	Variant::Type type = Variant::NIL;
	StringName name;
	StringName class_name;
	uint32_t hint = PROPERTY_HINT_NONE;
	String hint_string;
	uint32_t usage = PROPERTY_USAGE_DEFAULT;

	PropertyInfo() = default;
	PropertyInfo(Variant::Type p_type, const StringName &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
			const String &p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT,
			const StringName &p_class_name = "") :
			type(p_type), name(p_name), class_name(p_class_name), hint(p_hint), hint_string(p_hint_string),
			usage(p_usage) {}
	// Accepts the C interface's type enum and converts it by number, so Variant::Type must keep
	// the same numbering as GDExtensionVariantType. The remaining work is left to the constructor
	// above.
	PropertyInfo(GDExtensionVariantType p_type, const StringName &p_name, PropertyHint p_hint = PROPERTY_HINT_NONE,
			const String &p_hint_string = "", uint32_t p_usage = PROPERTY_USAGE_DEFAULT,
			const StringName &p_class_name = "") :
			PropertyInfo(Variant::Type(p_type), p_name, p_hint, p_hint_string, p_usage, p_class_name) {}
};

} // namespace godot
