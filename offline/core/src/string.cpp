/*
 * Formats numbers as text, interns names, and converts node paths from and to strings. Each
 * distinct name is stored once in a shared pool, and a StringName holds a pointer into it.
 */
#include <godot_cpp/variant/node_path.hpp>
#include <godot_cpp/variant/string.hpp>
#include <godot_cpp/variant/string_name.hpp>
#include <offline/text.hpp>

#include <charconv>
#include <mutex>
#include <string>
#include <unordered_set>

namespace godot {

String operator+(const char *p_left, const String &p_right) {
	return String(p_left) + p_right;
}

String String::num_int64(int64_t p_number, int64_t p_base, bool p_capitalize_hex) {
	// std::to_chars accepts only bases 2 to 36. The buffer fits the longest result, 64 binary
	// digits and a sign.
	if (p_base < 2 || p_base > 36) {
		p_base = 10;
	}
	char buffer[72];
	auto result = std::to_chars(buffer, buffer + sizeof(buffer), p_number, int(p_base));
	std::string text(buffer, result.ptr);
	if (p_capitalize_hex) {
		for (char &c : text) {
			c = char(std::toupper(static_cast<unsigned char>(c)));
		}
	}
	return String(text);
}

String String::num(double p_number, int64_t p_decimals) {
	char buffer[64];
	// Negative p_decimals asks for the shortest text that reads back as the same double.
	std::to_chars_result result = p_decimals < 0 ? std::to_chars(buffer, buffer + sizeof(buffer), p_number)
												 : std::to_chars(buffer, buffer + sizeof(buffer), p_number,
														   std::chars_format::fixed, int(p_decimals));
	return String(std::string(buffer, result.ptr));
}

const std::string *StringName::intern(const std::string &p_text) {
	static std::mutex mutex;
	// Never deleted, so names held by static objects stay valid during exit. Set elements keep
	// their address when the table grows.
	static std::unordered_set<std::string> *names = new std::unordered_set<std::string>();
	std::lock_guard<std::mutex> lock(mutex);
	return &*names->insert(p_text).first;
}

StringName::StringName() {
	static const std::string *empty = intern("");
	interned = empty;
}

// Empty parts are skipped: "/root//a/" becomes absolute with names root and a, and prints back as
// "/root/a".
void NodePath::parse(const std::string &p_text) {
	names.clear();
	absolute = !p_text.empty() && p_text[0] == '/';
	size_t start = absolute ? 1 : 0;
	while (start <= p_text.size()) {
		size_t end = p_text.find('/', start);
		if (end == std::string::npos) {
			end = p_text.size();
		}
		if (end > start) {
			names.emplace_back(p_text.substr(start, end - start));
		}
		start = end + 1;
	}
}

String::String(const NodePath &p_path) {
	if (p_path.absolute) {
		data += '/';
	}
	for (size_t i = 0; i < p_path.names.size(); i++) {
		if (i) {
			data += '/';
		}
		data += offline::std_string(p_path.names[i]);
	}
}

} // namespace godot
