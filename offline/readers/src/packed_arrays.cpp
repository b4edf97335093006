// The packed array forms of the value grammar, and the base64 form of PackedByteArray.
#include "value_parser.hpp"
#include <offline/text.hpp>

namespace offline::text {

using namespace godot;

namespace {

// Returns the 6-bit value of a character, or -1 outside the alphabet. '=' gives -1 as well, so
// decode_base64 has to recognise padding itself.
int base64_digit(char p_char) {
	if (p_char >= 'A' && p_char <= 'Z') {
		return p_char - 'A';
	}
	if (p_char >= 'a' && p_char <= 'z') {
		return p_char - 'a' + 26;
	}
	if (p_char >= '0' && p_char <= '9') {
		return p_char - '0' + 52;
	}
	if (p_char == '+') {
		return 62;
	}
	if (p_char == '/') {
		return 63;
	}
	return -1;
}

// One packed array of the arguments, each converted by p_convert.
template <typename Packed, typename Convert> Packed packed_from(const std::vector<Variant> &p_args, Convert p_convert) {
	Packed values;
	for (const Variant &arg : p_args) {
		values.push_back(p_convert(arg));
	}
	return values;
}

// True for no arguments at all, which is how an empty pair of parentheses becomes an empty array.
template <typename Test> bool all_of(const std::vector<Variant> &p_args, Test p_test) {
	for (const Variant &arg : p_args) {
		if (!p_test(arg)) {
			return false;
		}
	}
	return true;
}

bool is_int(const Variant &p_arg) {
	return p_arg.get_type() == Variant::INT;
}

// Integers count as numbers, so a float array may be written with whole numbers.
bool is_number(const Variant &p_arg) {
	return p_arg.get_type() == Variant::INT || p_arg.get_type() == Variant::FLOAT;
}

// The type is tested before the value is read as an integer, and the range lets the later cast to
// uint8_t keep the value.
bool is_byte(const Variant &p_arg) {
	return p_arg.get_type() == Variant::INT && int64_t(p_arg) >= 0 && int64_t(p_arg) <= 255;
}

} // namespace

// Decodes groups of four characters into up to three bytes each. r_bytes is written only on
// success, and r_problem is worded to follow "expected ... : " in the caller's error. Empty text
// passes and gives an empty array.
bool decode_base64(const std::string &p_text, PackedByteArray &r_bytes, std::string &r_problem) {
	if (p_text.size() % 4 != 0) {
		r_problem = "a length that is a multiple of 4, found " + std::to_string(p_text.size()) + " characters";
		return false;
	}
	std::vector<uint8_t> bytes;
	bytes.reserve(p_text.size() / 4 * 3);
	for (size_t group = 0; group < p_text.size(); group += 4) {
		bool last = group + 4 == p_text.size();
		int padding = 0;
		uint32_t bits = 0;
		for (size_t i = 0; i < 4; i++) {
			char c = p_text[group + i];
			int digit = base64_digit(c);
			// Padding is accepted only in the last group, as its final character or its final two.
			// In "QQ=A" the '=' at offset 2 is refused, because the character after it is not '='.
			if (c == '=' && last && i >= 2 && (i == 3 || p_text[group + 3] == '=')) {
				padding++;
				digit = 0;
			} else if (digit < 0 || padding > 0) {
				r_problem =
						"base64 characters, found '" + std::string(1, c) + "' at offset " + std::to_string(group + i);
				return false;
			}
			// Four digits fill 24 bits, first digit highest. "TWE=" gives 19, 22, 4 and 0 for the
			// padding, which makes 0x4D6100.
			bits = bits << 6 | uint32_t(digit);
		}
		// Each padding character drops one byte from the end: 0x4D6100 with one '=' yields 0x4D
		// and 0x61. The cast keeps the low 8 bits of each shifted value.
		for (int i = 0; i < 3 - padding; i++) {
			bytes.push_back(uint8_t(bits >> (16 - 8 * i)));
		}
	}
	r_bytes = PackedByteArray(std::move(bytes));
	return true;
}

// Picks the array type by name and checks all arguments before converting them, so r_value stays
// untouched when an argument is refused. Errors are reported at p_line, the line the caller passes
// in.
bool build_packed_array(TextCursor &p_cursor, const std::string &p_type, const std::vector<Variant> &p_args, int p_line,
		Variant &r_value) {
	auto wrong = [&](const std::string &p_expected) {
		return p_cursor.fail_at(p_line, "expected " + p_expected + " in " + p_type + "(...)");
	};
	// A lone string is the base64 form and has to be caught before the list form below, whose byte
	// test would refuse it.
	if (p_type == "PackedByteArray" && p_args.size() == 1 && p_args[0].get_type() == Variant::STRING) {
		PackedByteArray bytes;
		std::string problem;
		if (!decode_base64(offline::std_string(String(p_args[0])), bytes, problem)) {
			return p_cursor.fail_at(p_line, "expected base64 data in PackedByteArray(\"...\"): " + problem);
		}
		r_value = bytes;
		return true;
	}
	if (p_type == "PackedByteArray") {
		if (!all_of(p_args, is_byte)) {
			return wrong("a base64 string or bytes from 0 to 255");
		}
		r_value = packed_from<PackedByteArray>(p_args, [](const Variant &p_arg) { return uint8_t(int64_t(p_arg)); });
		return true;
	}
	if (p_type == "PackedInt32Array" || p_type == "PackedInt64Array") {
		if (!all_of(p_args, is_int)) {
			return wrong("integers");
		}
		if (p_type == "PackedInt64Array") {
			r_value = packed_from<PackedInt64Array>(p_args, [](const Variant &p_arg) { return int64_t(p_arg); });
		} else {
			r_value =
					packed_from<PackedInt32Array>(p_args, [](const Variant &p_arg) { return int32_t(int64_t(p_arg)); });
		}
		return true;
	}
	if (p_type == "PackedFloat32Array" || p_type == "PackedFloat64Array") {
		if (!all_of(p_args, is_number)) {
			return wrong("numbers");
		}
		if (p_type == "PackedFloat64Array") {
			r_value = packed_from<PackedFloat64Array>(p_args, [](const Variant &p_arg) { return double(p_arg); });
		} else {
			r_value =
					packed_from<PackedFloat32Array>(p_args, [](const Variant &p_arg) { return float(double(p_arg)); });
		}
		return true;
	}
	if (p_type == "PackedVector2Array") {
		// Components come flat, as x and y in turn: (1, 2, 3, 4) becomes the vectors (1, 2) and
		// (3, 4). The even count keeps p_args[i + 1] in range.
		if (!all_of(p_args, is_number) || p_args.size() % 2 != 0) {
			return wrong("an even count of numbers");
		}
		PackedVector2Array values;
		for (size_t i = 0; i < p_args.size(); i += 2) {
			values.push_back(Vector2(real_t(double(p_args[i])), real_t(double(p_args[i + 1]))));
		}
		r_value = values;
		return true;
	}
	if (p_type == "PackedStringArray") {
		if (!all_of(p_args, [](const Variant &p_arg) { return p_arg.get_type() == Variant::STRING; })) {
			return wrong("strings");
		}
		PackedStringArray values;
		for (const Variant &arg : p_args) {
			values.push_back(String(arg));
		}
		r_value = values;
		return true;
	}
	// Reached when no name above matched, so the error speaks of the type and not of its
	// arguments.
	return p_cursor.fail_at(p_line, "expected a value, found an unknown type '" + p_type + "('");
}

} // namespace offline::text
