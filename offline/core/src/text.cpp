/*
 * Gives access to the text inside engine strings, and makes text printable on one line by escaping
 * control bytes.
 */
#include <offline/text.hpp>

#include <core/text_access.hpp>

#include <cstdio>

namespace offline {

const std::string &std_string(const godot::String &p_string) {
	return godot::TextAccess::text(p_string);
}

const std::string &std_string(const godot::StringName &p_name) {
	return godot::TextAccess::text(p_name);
}

std::string printable(const std::string &p_text) {
	std::string out;
	out.reserve(p_text.size());
	for (char c : p_text) {
		const unsigned char byte = static_cast<unsigned char>(c);
		// Bytes from 0x80 up pass unchanged, which keeps UTF-8 intact. Byte 0x1b becomes "\x1b"; a
		// backslash is not doubled.
		if (byte >= 0x20 && byte != 0x7f) {
			out += c;
		} else if (c == '\n') {
			out += "\\n";
		} else if (c == '\t') {
			out += "\\t";
		} else if (c == '\r') {
			out += "\\r";
		} else {
			char escape[8];
			std::snprintf(escape, sizeof(escape), "\\x%02x", unsigned(byte));
			out += escape;
		}
	}
	return out;
}

} // namespace offline
