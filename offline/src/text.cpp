/*
 * Gives read access to the std::string text behind engine strings and names by forwarding to
 * OfflineEngine::text.
 */
#include <offline/text.hpp>

#include "engine_access.hpp"

namespace offline {

const std::string &std_string(const godot::String &p_string) {
	return godot::OfflineEngine::text(p_string);
}

const std::string &std_string(const godot::StringName &p_name) {
	return godot::OfflineEngine::text(p_name);
}

} // namespace offline
