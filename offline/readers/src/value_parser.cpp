/*
 * Turns the text at the cursor into Variants by recursive descent: the first character picks a
 * reader, and arrays, dictionaries and constructors come back to read_value for each nested value,
 * under one shared depth count. A constructor's arguments are all read before build_value checks
 * them and makes the value, or passes the job to the reference callback or build_packed_array. A
 * failure leaves its message on the shared cursor and travels up as false, with the cursor
 * wherever reading stopped. read_value skips no leading space, so the cursor must already stand on
 * the value's first character.
 */
#include "value_parser.hpp"

#include <godot_cpp/core/class_db.hpp>
#include <offline/text.hpp>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <limits>

namespace offline::text {

using namespace godot;

namespace {

// The codes come from four hex digits, so they are at most 0xFFFF and three bytes are enough.
// U+00E9 takes the two-byte form: 0xC0 | 3 gives 0xC3, 0x80 | 0x29 gives 0xA9.
void append_utf8(std::string &r_out, uint32_t p_code) {
	if (p_code < 0x80) {
		r_out += char(p_code);
	} else if (p_code < 0x800) {
		r_out += char(0xC0 | (p_code >> 6));
		r_out += char(0x80 | (p_code & 0x3F));
	} else {
		r_out += char(0xE0 | (p_code >> 12));
		r_out += char(0x80 | ((p_code >> 6) & 0x3F));
		r_out += char(0x80 | (p_code & 0x3F));
	}
}

// A bool is not a number here: Vector2(true, 1) is refused.
bool is_number(const Variant &p_value) {
	return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::FLOAT;
}

bool all_numbers(const std::vector<Variant> &p_args, size_t p_count) {
	if (p_args.size() != p_count) {
		return false;
	}
	for (const Variant &arg : p_args) {
		if (!is_number(arg)) {
			return false;
		}
	}
	return true;
}

real_t real_at(const std::vector<Variant> &p_args, size_t p_index) {
	return real_t(double(p_args[p_index]));
}

// The engine's type number for a name such as "PackedInt32Array", or -1.
int value_type_named(const std::string &p_name) {
	int found = -1;
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		if (type_name(Variant::Type(t)) == p_name) {
			found = t;
		}
	}
	return found;
}

} // namespace

std::string type_name(Variant::Type p_type) {
	return offline::std_string(Variant::get_type_name(p_type));
}

std::string with_article(const std::string &p_noun) {
	bool vowel = !p_noun.empty() && std::string("aeiouAEIOU").find(p_noun[0]) != std::string::npos;
	return (vowel ? "an " : "a ") + p_noun;
}

std::string describe_value(const Variant &p_value) {
	if (p_value.get_type() == Variant::OBJECT) {
		Object *object = p_value;
		return object ? with_article(offline::std_string(object->get_class())) : "null";
	}
	return with_article(type_name(p_value.get_type()));
}

bool ValueParser::read_value(Variant &r_value) {
	// Each nested value costs one level, scalars too: [[1]] needs three.
	if (depth >= MAX_NESTING) {
		return cursor.fail(
				"expected values nested at most " + std::to_string(MAX_NESTING) + " deep, found deeper nesting");
	}
	depth++;
	const bool ok = read_nested_value(r_value);
	// Taken back on failure as well, so the count is 0 again once the outermost call returns.
	depth--;
	return ok;
}

bool ValueParser::read_nested_value(Variant &r_value) {
	char c = cursor.peek();
	if (c == '"') {
		String value;
		if (!read_string(value)) {
			return false;
		}
		r_value = value;
		return true;
	}
	// An '&' without a quote right behind it matches no reader and ends in the error below.
	if (c == '&' && cursor.peek(1) == '"') {
		cursor.advance();
		String value;
		if (!read_string(value)) {
			return false;
		}
		r_value = StringName(value);
		return true;
	}
	if (c == '[') {
		return read_array(r_value);
	}
	if (c == '{') {
		return read_dictionary(r_value);
	}
	// -inf comes here because of its sign and is read by strtod; a bare inf goes through
	// read_word_value.
	if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
		return read_number(r_value);
	}
	if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
		return cursor.fail("expected a value, found " + cursor.found());
	}
	return read_word_value(r_value);
}

// true, false, null, inf, nan, Array[T](...) and constructors such as Vector2(...).
bool ValueParser::read_word_value(Variant &r_value) {
	// Kept because the arguments may run over several lines: build_value's errors name the line
	// the constructor starts on.
	int start_line = cursor.line();
	std::string word = cursor.read_word();
	if (word == "true" || word == "false") {
		r_value = word == "true";
		return true;
	}
	if (word == "null") {
		r_value = Variant();
		return true;
	}
	if (word == "inf" || word == "nan") {
		r_value = word == "inf" ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
		return true;
	}
	if (word == "Array" && cursor.peek() == '[') {
		return read_typed_array(r_value);
	}
	// No gap is skipped, so the bracket must touch the name: Vector2 (1, 2) is refused.
	if (cursor.peek() != '(') {
		return cursor.fail("expected a value, found '" + word + "'");
	}
	std::vector<Variant> args;
	return read_arguments(word, args) && build_value(word, args, start_line, r_value);
}

bool ValueParser::read_string(String &r_string) {
	int start_line = cursor.line();
	cursor.advance(); // the opening quote
	std::string out;
	for (;;) {
		// Outside single-line mode a line break is part of the string and is kept as it stands.
		if (cursor.at_end() || (cursor.single_line && cursor.at_line_break())) {
			return cursor.fail_at(start_line, "expected '\"' to close the string, found " + cursor.found());
		}
		char c = cursor.peek();
		cursor.advance();
		if (c == '"') {
			break;
		}
		if (c != '\\') {
			out += c;
			continue;
		}
		if (cursor.at_end()) {
			return cursor.fail_at(start_line, "expected '\"' to close the string, found end of file");
		}
		char escaped = cursor.peek();
		cursor.advance();
		switch (escaped) {
			case 'n':
				out += '\n';
				break;
			case 't':
				out += '\t';
				break;
			case 'r':
				out += '\r';
				break;
			case 'u': {
				// Near the end of the text substr gives fewer than four characters, which the size
				// check refuses. The end pointer catches an early stop, as in 00G1, where strtoul
				// reads only 00.
				std::string hex = cursor.source().substr(cursor.offset(), 4);
				char *end = nullptr;
				unsigned long code = std::strtoul(hex.c_str(), &end, 16);
				if (hex.size() != 4 || end != hex.c_str() + 4) {
					return cursor.fail("expected four hex digits after \\u, found '" + hex + "'");
				}
				for (int i = 0; i < 4; i++) {
					cursor.advance();
				}
				append_utf8(out, uint32_t(code));
				break;
			}
			default:
				out += escaped; // \" \\ \' and anything else stand for themselves
		}
	}
	r_string = String(out);
	return true;
}

bool ValueParser::read_number(Variant &r_value) {
	size_t begin = cursor.offset();
	// Takes the longest run that could belong to a number, so that 1e-5 stays whole and 12abc
	// fails as one token instead of leaving abc behind.
	while (!cursor.at_end() && (std::isalnum(static_cast<unsigned char>(cursor.peek())) || cursor.peek() == '.' ||
									   cursor.peek() == '+' || cursor.peek() == '-')) {
		cursor.advance();
	}
	std::string token = cursor.source().substr(begin, cursor.offset() - begin);
	// Signs and digits alone make an int: 3 is an int, 3.0 and 1e3 are floats.
	bool integral = token.find_first_not_of("+-0123456789") == std::string::npos;
	const char *start = token.c_str();
	char *end = nullptr;
	// strtoll sets errno on overflow but does not clear it on success. With it zeroed first,
	// 9223372036854775808, one past the largest int64, is refused instead of clamped.
	errno = 0;
	if (integral) {
		long long number = std::strtoll(start, &end, 10);
		// Refuses a token that is only partly a number: 1-2 stops after the 1, and a lone '-'
		// takes nothing.
		if (end == start + token.size() && errno == 0) {
			r_value = int64_t(number);
			return true;
		}
	} else {
		double number = std::strtod(start, &end);
		if (end == start + token.size() && !token.empty()) {
			r_value = number;
			return true;
		}
	}
	return cursor.fail("expected a number, found '" + token + "'");
}

// A comma leads back to the top of the loop, where ']' may follow, so [1, 2,] holds two items. At
// the end of the file peek() gives a null character, which read_value refuses, so an unclosed
// array ends in an error.
bool ValueParser::read_array(Variant &r_value) {
	cursor.advance(); // [
	Array array;
	for (;;) {
		cursor.skip_gap();
		if (cursor.peek() == ']') {
			cursor.advance();
			r_value = array;
			return true;
		}
		Variant item;
		if (!read_value(item)) {
			return false;
		}
		array.push_back(item);
		cursor.skip_gap();
		if (cursor.peek() == ',') {
			cursor.advance();
		} else if (cursor.peek() != ']') {
			return cursor.fail("expected ',' or ']' in the array, found " + cursor.found());
		}
	}
}

bool ValueParser::read_dictionary(Variant &r_value) {
	cursor.advance(); // {
	Dictionary dictionary;
	for (;;) {
		cursor.skip_gap();
		if (cursor.peek() == '}') {
			cursor.advance();
			r_value = dictionary;
			return true;
		}
		Variant key;
		Variant value;
		if (!read_value(key)) {
			return false;
		}
		cursor.skip_gap();
		if (cursor.peek() != ':') {
			return cursor.fail("expected ':' after a dictionary key, found " + cursor.found());
		}
		cursor.advance();
		cursor.skip_gap();
		if (!read_value(value)) {
			return false;
		}
		// A repeated key overwrites the earlier value: {"a": 1, "a": 2} keeps 2.
		dictionary[key] = value;
		cursor.skip_gap();
		if (cursor.peek() == ',') {
			cursor.advance();
		} else if (cursor.peek() != '}') {
			return cursor.fail("expected ',' or '}' in the dictionary, found " + cursor.found());
		}
	}
}

// Array[T]([...]): a plain array whose items must all be T (a value type or a class).
bool ValueParser::read_typed_array(Variant &r_value) {
	int start_line = cursor.line();
	cursor.advance(); // [
	std::string item_type = cursor.read_word();
	if (item_type.empty() || cursor.peek() != ']') {
		return cursor.fail("expected a type name and ']' after 'Array[', found " + cursor.found());
	}
	cursor.advance();
	if (cursor.peek() != '(') {
		return cursor.fail("expected '(' after 'Array[" + item_type + "]', found " + cursor.found());
	}
	cursor.advance();
	cursor.skip_gap();
	Variant items;
	if (cursor.peek() != '[' || !read_array(items)) {
		// A failed read_array has already recorded its own error; only a missing '[' still needs
		// one.
		return cursor.failed() ? false
							   : cursor.fail("expected '[' in 'Array[" + item_type + "](', found " + cursor.found());
	}
	cursor.skip_gap();
	if (cursor.peek() != ')') {
		return cursor.fail("expected ')' to close 'Array[" + item_type + "](', found " + cursor.found());
	}
	cursor.advance();
	const int value_type = value_type_named(item_type);
	if (value_type < 0 && !ClassDB::class_exists(StringName(item_type))) {
		return cursor.fail_at(start_line, "expected a value type or class in 'Array[...]', found '" + item_type + "'");
	}
	Array array = items;
	for (int64_t i = 0; i < array.size(); i++) {
		Variant::Type have = array[i].get_type();
		// A value type must match exactly, with no step from int to float: Array[float]([1]) is
		// refused, [1.0] fits. For a class, null and derived classes fit too.
		bool fits = value_type >= 0 ? have == Variant::Type(value_type)
									: (have == Variant::NIL ||
											  (have == Variant::OBJECT &&
													  static_cast<Object *>(array[i])->is_class(String(item_type))));
		if (!fits) {
			return cursor.fail_at(start_line, "expected " + item_type + " items in 'Array[" + item_type + "]', found " +
													  describe_value(array[i]));
		}
	}
	r_value = array;
	return true;
}

bool ValueParser::read_arguments(const std::string &p_type, std::vector<Variant> &r_args) {
	cursor.advance(); // (
	cursor.skip_gap();
	// Empty brackets are handled here because the loop below wants a value after each comma.
	// Unlike in an array, a trailing comma as in Vector2(1, 2,) is therefore refused.
	if (cursor.peek() == ')') {
		cursor.advance();
		return true;
	}
	for (;;) {
		cursor.skip_gap();
		Variant arg;
		if (!read_value(arg)) {
			return false;
		}
		r_args.push_back(std::move(arg));
		cursor.skip_gap();
		if (cursor.peek() == ',') {
			cursor.advance();
		} else if (cursor.peek() == ')') {
			cursor.advance();
			return true;
		} else {
			return cursor.fail("expected ',' or ')' in " + p_type + "(...), found " + cursor.found());
		}
	}
}

bool ValueParser::build_value(
		const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value) {
	// Reports at p_line, since the cursor is already past the closing bracket, perhaps some lines
	// further down.
	auto wrong = [&](const std::string &p_expected) {
		return cursor.fail_at(p_line, "expected " + p_expected + " in " + p_type + "(...), found " +
											  std::to_string(p_args.size()) + " other values");
	};
	if (p_type == "Vector2") {
		if (!all_numbers(p_args, 2)) {
			return wrong("2 numbers");
		}
		r_value = Vector2(real_at(p_args, 0), real_at(p_args, 1));
		return true;
	}
	if (p_type == "Vector2i") {
		// Floats are not rounded: Vector2i(1.0, 2) is refused, while Vector2 takes ints and floats
		// alike.
		if (p_args.size() != 2 || p_args[0].get_type() != Variant::INT || p_args[1].get_type() != Variant::INT) {
			return wrong("2 integers");
		}
		r_value = Vector2i(int32_t(int64_t(p_args[0])), int32_t(int64_t(p_args[1])));
		return true;
	}
	if (p_type == "Rect2") {
		if (!all_numbers(p_args, 4)) {
			return wrong("4 numbers");
		}
		r_value = Rect2(real_at(p_args, 0), real_at(p_args, 1), real_at(p_args, 2), real_at(p_args, 3));
		return true;
	}
	if (p_type == "Color") {
		if (!all_numbers(p_args, 3) && !all_numbers(p_args, 4)) {
			return wrong("3 or 4 numbers");
		}
		// Three numbers mean an opaque colour.
		float alpha = p_args.size() == 4 ? float(double(p_args[3])) : 1.0f;
		r_value = Color(float(double(p_args[0])), float(double(p_args[1])), float(double(p_args[2])), alpha);
		return true;
	}
	if (p_type == "NodePath" || p_type == "StringName") {
		if (p_args.size() > 1 || (p_args.size() == 1 && p_args[0].get_type() != Variant::STRING)) {
			return wrong("one string");
		}
		// No argument gives the empty path or name.
		String path = p_args.empty() ? String() : String(p_args[0]);
		r_value = p_type == "NodePath" ? Variant(NodePath(path)) : Variant(StringName(path));
		return true;
	}
	if (p_type == "ExtResource" || p_type == "SubResource") {
		// A parser made without a resolver treats a reference as an error.
		return references ? references(p_type, p_args, p_line, r_value)
						  : cursor.fail_at(p_line, "expected a value, found a resource reference " + p_type + "(...)");
	}
	if (p_type.rfind("Packed", 0) == 0) {
		return build_packed_array(cursor, p_type, p_args, p_line, r_value);
	}
	return cursor.fail_at(p_line, "expected a value, found an unknown type '" + p_type + "('");
}

} // namespace offline::text
