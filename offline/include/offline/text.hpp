// The standard string behind an engine string or name, for the offline engine, its tests and
// tools. The bindings have no such accessor: the extension converts with utf8().
#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <string>

namespace offline {

const std::string &std_string(const godot::String &p_string);
const std::string &std_string(const godot::StringName &p_name);

} // namespace offline
