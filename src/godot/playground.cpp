/*
 * Counts collected wheat and running time, and shows both in labels under CanvasLayer. Each frame
 * adds its delta to the elapsed time and rewrites the test label through secondsText, while
 * onWheatCollected, bound by name for the engine, raises the wheat count. The labels are looked up
 * on every use, so a missing one skips only the display. The frame and input overrides do nothing
 * in the editor.
 */
#include "playground.hpp"

#include "../members.hpp"

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <charconv>
#include <string>

using namespace godot;

namespace quillmoor {

void Playground::_bind_methods() {
	QUILLMOOR_REQUIRE_CLASS(Playground);
	static constexpr PlainMethod<Playground> onWheatCollectedMethod { "onWheatCollected",
		&Playground::onWheatCollected };
	bindPlainMethod(onWheatCollectedMethod);
}

Label *Playground::testLabel() const {
	return Object::cast_to<Label>(get_node_or_null(NodePath("CanvasLayer/Test")));
}

Label *Playground::total() const {
	return Object::cast_to<Label>(get_node_or_null(NodePath("CanvasLayer/Total")));
}

void Playground::onWheatCollected() {
	wheat += 1;
	if (Label *label = total()) {
		label->set_text(String::num_int64(wheat));
	}
}

void Playground::_process(double p_delta) {
	if (!overridesEnabled()) {
		return;
	}
	elapsed += p_delta;
	if (Label *label = testLabel()) {
		label->set_text(secondsText(elapsed));
	}
}

void Playground::_unhandled_input(const Ref<InputEvent> &p_event) {
	if (!overridesEnabled() || p_event.is_null()) {
		return;
	}
	// Echo events of a held key are refused, and extra modifiers do not block the match.
	if (!p_event->is_action_pressed("ui_cancel", false, false)) {
		return;
	}
	if (SceneTree *tree = get_tree()) {
		tree->quit(0);
	}
}

// Plain notation with at least one decimal from 1e-4 up to 1e16, exponent notation with at
// least two exponent digits outside it; the digits are always the shortest round trip.
String secondsText(double p_seconds) {
	char buffer[64];
	// The shortest scientific form of a double takes at most 24 characters, so the buffer cannot
	// run out.
	const auto result = std::to_chars(buffer, buffer + sizeof(buffer), p_seconds, std::chars_format::scientific);
	const std::string scientific(buffer, result.ptr);
	const size_t e = scientific.find('e');
	if (e == std::string::npos) {
		return String(scientific.c_str()); // inf and nan
	}
	// stoi accepts the sign, so "+01" gives 1.
	const int exponent = std::stoi(scientific.substr(e + 1));
	std::string mantissa = scientific.substr(0, e);
	const bool negative = !mantissa.empty() && mantissa[0] == '-';
	if (negative) {
		mantissa.erase(0, 1);
	}
	std::string digits;
	for (char c : mantissa) {
		if (c != '.') {
			digits += c;
		}
	}
	std::string text;
	if (p_seconds != 0.0 && (exponent < -4 || exponent >= 16)) {
		text = digits.substr(0, 1);
		if (digits.size() > 1) {
			text += "." + digits.substr(1);
		}
		const int magnitude = exponent < 0 ? -exponent : exponent;
		text += std::string("e") + (exponent < 0 ? "-" : "+") + (magnitude < 10 ? "0" : "") + std::to_string(magnitude);
	} else if (exponent < 0) {
		// For 0.00025, digits "25" and exponent -4 give three zeros: "0.00025".
		text = "0." + std::string(size_t(-exponent - 1), '0') + digits;
	} else if (size_t(exponent) + 1 >= digits.size()) {
		// For 100, digit "1" and exponent 2 are padded to "100.0".
		text = digits + std::string(size_t(exponent) + 1 - digits.size(), '0') + ".0";
	} else {
		// For 12.5, digits "125" and exponent 1 split into "12.5".
		text = digits.substr(0, size_t(exponent) + 1) + "." + digits.substr(size_t(exponent) + 1);
	}
	return String(((negative ? "-" : "") + text).c_str());
}

} // namespace quillmoor
