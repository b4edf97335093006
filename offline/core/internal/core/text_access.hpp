// The standard string inside a String or StringName, which the bindings keep to themselves.
#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <string>

namespace godot {

class TextAccess {
public:
	static const std::string &text(const String &p_string) { return p_string.data; }
	static const std::string &text(const StringName &p_name) { return *p_name.interned; }
};

} // namespace godot
