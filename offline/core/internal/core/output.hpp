// Where printed lines and engine errors go: to the capture a test holds, or else to the
// process's streams.
#pragma once

#include <string>

namespace godot::offline_detail {

void write_line(const std::string &p_text, bool p_error);
void record_engine_error(const std::string &p_text);

} // namespace godot::offline_detail
