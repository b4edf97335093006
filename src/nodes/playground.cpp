#include "playground.hpp"

#include "../editor_guard.hpp"
#include "../members.hpp"

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/variant/node_path.hpp>

#include <charconv>
#include <string>
#include <string_view>

using namespace godot;

namespace quillmoor {

void Playground::_bind_methods() {
	QUILLMOOR_REQUIRE_CLASS(Playground);
	static constexpr PlainMethod<Playground> onWheatCollectedMethod { "onWheatCollected",
		&Playground::onWheatCollected };
	bindPlainMethod(onWheatCollectedMethod);
}

String Playground::_to_string() const {
	return engineNodeText(*this);
}

Label *Playground::testLabel() const {
	return Object::cast_to<Label>(get_node_or_null(NodePath("CanvasLayer/Test")));
}

Label *Playground::total() const {
	return Object::cast_to<Label>(get_node_or_null(NodePath("CanvasLayer/Total")));
}

// Setting a label's text may run user code (a translation's script, say), which may free the
// playground: it comes last in each callback, and nothing here touches the playground after it.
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
	if (!p_event->is_action_pressed("ui_cancel", false, false)) {
		return;
	}
	// Outside the tree there is nothing to quit, and get_tree() would report that as an error.
	if (is_inside_tree()) {
		get_tree()->quit(0);
	}
}

namespace {

// "5e-05", "1.5e-05", "1e+16": the digits with a point after the first, and at least two
// exponent digits.
void appendExponentForm(std::string &r_text, std::string_view p_digits, int p_exponent) {
	r_text += p_digits.front();
	if (p_digits.size() > 1) {
		r_text += '.';
		r_text.append(p_digits.substr(1));
	}
	const int magnitude = p_exponent < 0 ? -p_exponent : p_exponent;
	r_text += p_exponent < 0 ? "e-" : "e+";
	if (magnitude < 10) {
		r_text += '0';
	}
	r_text += std::to_string(magnitude);
}

// "0.0001", "1.0", "123.456": the digits around a point, padded with zeros to reach it.
void appendPlainForm(std::string &r_text, std::string_view p_digits, int p_exponent) {
	if (p_exponent < 0) {
		r_text += "0.";
		r_text.append(size_t(-p_exponent - 1), '0');
		r_text.append(p_digits);
		return;
	}
	const size_t whole = size_t(p_exponent) + 1;
	if (whole >= p_digits.size()) {
		r_text.append(p_digits);
		r_text.append(whole - p_digits.size(), '0');
		r_text += ".0";
		return;
	}
	r_text.append(p_digits.substr(0, whole));
	r_text += '.';
	r_text.append(p_digits.substr(whole));
}

} // namespace

// Plain notation with at least one decimal from 1e-4 up to 1e16, exponent notation outside it;
// the digits are always the shortest round trip, which to_chars gives in scientific form.
String secondsText(double p_seconds) {
	char buffer[64];
	const auto result = std::to_chars(buffer, buffer + sizeof(buffer), p_seconds, std::chars_format::scientific);
	const std::string_view scientific(buffer, size_t(result.ptr - buffer));
	const size_t e = scientific.find('e');
	if (e == std::string_view::npos) {
		return String(std::string(scientific).c_str()); // inf and nan
	}
	std::string text;
	std::string_view mantissa = scientific.substr(0, e);
	if (mantissa.front() == '-') {
		text += '-';
		mantissa.remove_prefix(1);
	}
	std::string digits;
	for (char c : mantissa) {
		if (c != '.') {
			digits += c;
		}
	}
	std::string_view exponentText = scientific.substr(e + 1);
	if (exponentText.front() == '+') {
		exponentText.remove_prefix(1); // from_chars takes a minus sign only
	}
	int exponent = 0;
	std::from_chars(exponentText.data(), exponentText.data() + exponentText.size(), exponent);

	if (p_seconds != 0.0 && (exponent < -4 || exponent >= 16)) {
		appendExponentForm(text, digits, exponent);
	} else {
		appendPlainForm(text, digits, exponent);
	}
	return String(text.c_str());
}

} // namespace quillmoor
