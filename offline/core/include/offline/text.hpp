// The standard string behind an engine string or name, for the offline engine, its tests and
// tools. The bindings have no such accessor: the extension converts with utf8().
#pragma once

#include <godot_cpp/variant/variant.hpp>

#include <string>

namespace offline {

const std::string &std_string(const godot::String &p_string);
const std::string &std_string(const godot::StringName &p_name);

// Control characters written as escapes ("\x1b", "\n"), as the engine's error lines show text
// from files: printed, such text cannot move the cursor or start a line of its own.
std::string printable(const std::string &p_text);

} // namespace offline
