// The value grammar of the engine's text formats: int, float, bool, null, strings, StringName,
// Vector2, Vector2i, Rect2, Color, NodePath, the packed arrays (PackedByteArray also as base64),
// plain and typed arrays and dictionaries. What a reference such as ExtResource("1") stands for
// is the caller's to say.
#pragma once

#include "text_cursor.hpp"

#include <godot_cpp/variant/variant.hpp>

#include <functional>
#include <string>
#include <vector>

namespace offline::text {

// Resolves ExtResource(...) and SubResource(...): true with r_value set, or false after
// failing the cursor.
using ReferenceResolver = std::function<bool(
		const std::string &p_type, const std::vector<godot::Variant> &p_args, int p_line, godot::Variant &r_value)>;

class ValueParser {
public:
	// Arrays, dictionaries and constructors nested deeper than this are refused rather than
	// read by a recursion that could exhaust the stack.
	static constexpr int MAX_NESTING = 512;

	ValueParser(TextCursor &p_cursor, ReferenceResolver p_references) :
			cursor(p_cursor), references(std::move(p_references)) {}

	// One value at the cursor; false after failing the cursor.
	bool read_value(godot::Variant &r_value);

private:
	TextCursor &cursor;
	ReferenceResolver references;
	int depth = 0;

	bool read_nested_value(godot::Variant &r_value);
	bool read_string(godot::String &r_string);
	bool read_number(godot::Variant &r_value);
	bool read_word_value(godot::Variant &r_value);
	bool read_array(godot::Variant &r_value);
	bool read_dictionary(godot::Variant &r_value);
	bool read_typed_array(godot::Variant &r_value);
	bool read_arguments(const std::string &p_type, std::vector<godot::Variant> &r_args);
	bool build_value(
			const std::string &p_type, const std::vector<godot::Variant> &p_args, int p_line, godot::Variant &r_value);
};

// PackedByteArray("<base64>") and the Packed*Array(item, ...) forms; false after failing the
// cursor at p_line.
bool build_packed_array(TextCursor &p_cursor, const std::string &p_type, const std::vector<godot::Variant> &p_args,
		int p_line, godot::Variant &r_value);

// Strict base64: whole groups of four, '=' only as the final padding. r_problem says what is
// wrong.
bool decode_base64(const std::string &p_text, godot::PackedByteArray &r_bytes, std::string &r_problem);

// "a float", "an int", "a CircleShape2D".
std::string describe_value(const godot::Variant &p_value);
std::string with_article(const std::string &p_noun);
std::string type_name(godot::Variant::Type p_type);

} // namespace offline::text
