// Offline engine's stand-in for godot-cpp's <godot_cpp/variant/utility_functions.hpp>.
#pragma once

#include <godot_cpp/variant/variant.hpp>

namespace godot {

// Printing and random helpers, all static. Both print functions convert their arguments to
// Variants and hand them to join and print_line, differing just in the error flag.
class UtilityFunctions {
	static String join(const Variant **p_args, int p_count);
	static void print_line(const String &p_text, bool p_error);

public:
	template <typename... Args>
	static void print(const Variant &p_arg1, const Args &...p_args) {
		// The Variants need a named array, because args holds pointers into it until join has
		// returned.
		const Variant values[] = { p_arg1, Variant(p_args)... };
		// The extra place is for p_arg1: print("hp", 7) makes two Variants and passes a count of
		// 2.
		const Variant *args[sizeof...(Args) + 1];
		for (size_t i = 0; i < sizeof...(Args) + 1; i++) {
			args[i] = &values[i];
		}
		print_line(join(args, int(sizeof...(Args) + 1)), false);
	}
	template <typename... Args>
	static void printerr(const Variant &p_arg1, const Args &...p_args) {
		const Variant values[] = { p_arg1, Variant(p_args)... };
		const Variant *args[sizeof...(Args) + 1];
		for (size_t i = 0; i < sizeof...(Args) + 1; i++) {
			args[i] = &values[i];
		}
		print_line(join(args, int(sizeof...(Args) + 1)), true);
	}
	// The random functions take no generator, so the state that seed and randomize act on is
	// shared by callers.
	static double randf();
	static double randf_range(double p_from, double p_to);
	static int64_t randi();
	static int64_t randi_range(int64_t p_from, int64_t p_to);
	static void randomize();
	static void seed(int64_t p_base);
	static String str(const Variant &p_value) { return p_value.stringify(); }
};

} // namespace godot
