// The scoreboard: its engine-visible rows, the two labels and the input it leaves alone. The
// events that quit are played by the lane's cancel group, each in an engine of its own.
#include "reflection.hpp"
#include "suites.hpp"

#include <nodes/playground.hpp>

#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/label.hpp>

#include <string>
#include <utility>
#include <vector>

using namespace godot;

namespace quillmoor::native {

namespace {

// A Playground with its two labels, as the demo's scene has them, in the case's stage.
struct Scoreboard {
	Playground *playground;
	CanvasLayer *layer;
	Label *time;
	Label *count;
};

Label *addLabel(CanvasLayer *p_layer, const char *p_name, const char *p_text) {
	Label *label = memnew(Label);
	label->set_name(p_name);
	label->set_text(p_text);
	p_layer->add_child(label);
	return label;
}

Scoreboard addScoreboard(Case &t) {
	Scoreboard board;
	board.playground = t.add(memnew(Playground));
	board.layer = memnew(CanvasLayer);
	board.layer->set_name("CanvasLayer");
	board.playground->add_child(board.layer);
	board.time = addLabel(board.layer, "Test", "time");
	board.count = addLabel(board.layer, "Total", "none yet");
	return board;
}

void deliver(Playground *p_playground, int p_times) {
	for (int i = 0; i < p_times; i++) {
		p_playground->call("onWheatCollected");
	}
}

Task engineSeesOneMethodAndNothingElse(Case &t) {
	ClassDBSingleton *db = ClassDBSingleton::get_singleton();
	t.checkEqual(db->get_parent_class("Playground"), StringName("Node2D"), "the parent class");
	checkExposedMembers(t, "Playground", {}, { "onWheatCollected" });
	t.checkEqual(int64_t(db->class_get_signal_list("Playground", true).size()), int64_t(0), "signals");
	co_return;
}

struct TimeCase {
	std::vector<double> deltas;
	const char *shown;
};

// The frame times handed to _process as the engine hands them, in sums that need every digit.
Task timeLabelShowsTheElapsedSecondsExactly(Case &t) {
	const TimeCase cases[] = {
		{ { 0.016666666666666666 }, "0.016666666666666666" },
		{ { 0.0 }, "0.0" },
		{ { 0.25, 0.25, 0.125, 0.375 }, "1.0" },
		{ { 5e-05 }, "5e-05" },
		{ { 1.5e-05 }, "1.5e-05" },
		{ { 0.0001 }, "0.0001" },
		{ { 123.456 }, "123.456" },
		{ { 0.1, 0.2 }, "0.30000000000000004" },
	};
	for (const TimeCase &c : cases) {
		Scoreboard board = addScoreboard(t);
		for (double delta : c.deltas) {
			board.playground->_process(delta);
		}
		t.checkEqual(board.time->get_text(), String(c.shown),
				std::string("after ") + std::to_string(c.deltas.size()) + " frames, " + c.shown);
		memdelete(board.playground);
	}
	co_return;
}

// Every frame the engine plays adds its time: ten frames of 1/60 s, summed as the engine's deltas
// are, in a scoreboard added between two frames.
Task timeLabelFollowsTheEnginesFrames(Case &t) {
	Scoreboard board = addScoreboard(t);
	co_await t.frames(10);
	double elapsed = 0.0;
	for (int frame = 0; frame < 10; frame++) {
		elapsed += 1.0 / 60.0;
	}
	t.checkEqual(board.time->get_text(), secondsText(elapsed), "after ten frames");
}

Task secondsTextUsesExponentsOnlyOutsidePlainRange(Case &t) {
	const std::pair<double, const char *> cases[] = {
		{ 9.999e-05, "9.999e-05" },
		{ 1e-300, "1e-300" },
		{ 2.5, "2.5" },
		{ 1e15, "1000000000000000.0" },
		{ 1e16, "1e+16" },
		{ 12345678.9, "12345678.9" },
	};
	for (const auto &[seconds, shown] : cases) {
		t.checkEqual(secondsText(seconds), String(shown), shown);
	}
	co_return;
}

Task aSceneWithoutTheTimeLabelStillCountsTime(Case &t) {
	Scoreboard board = addScoreboard(t);
	memdelete(board.time);
	for (int frame = 0; frame < 10; frame++) {
		board.playground->_process(1.0 / 60.0);
	}
	Label *late = addLabel(board.layer, "Test", "");
	board.playground->_process(0.5);
	t.checkEqual(late->get_text().substr(0, 4), String("0.66"), "the label added late");
	co_return;
}

Task theCountLabelFollowsDeliveries(Case &t) {
	Scoreboard board = addScoreboard(t);
	co_await t.frames(3);
	t.checkEqual(board.count->get_text(), String("none yet"), "before any delivery");
	deliver(board.playground, 3);
	t.checkEqual(board.count->get_text(), String("3"), "after three");

	// Missing for three deliveries, then a node of another class, then a label again: the count
	// went on meanwhile.
	memdelete(board.count);
	deliver(board.playground, 3);
	Node *impostor = memnew(Node);
	impostor->set_name("Total");
	board.layer->add_child(impostor);
	deliver(board.playground, 1);
	memdelete(impostor);
	Label *again = addLabel(board.layer, "Total", "");
	deliver(board.playground, 1);
	t.checkEqual(again->get_text(), String("8"), "the new label");
}

constexpr const char *typedDelivery = R"(extends RefCounted

func deliver(scoreboard: Playground) -> void:
	scoreboard.onWheatCollected()
)";

Task anEngineCallIgnoresItsArguments(Case &t) {
	Scoreboard board = addScoreboard(t);
	const Variant result = board.playground->call("onWheatCollected", 42, "extra", Vector2(1, 2));
	t.checkEqual(result, Variant(), "the call's result");
	t.checkEqual(board.count->get_text(), String("1"), "after a call with arguments");
	Variant typed = t.scriptInstance(typedDelivery);
	if (typed.get_type() != Variant::NIL) {
		typed.call("deliver", board.playground);
		t.checkEqual(board.count->get_text(), String("2"), "after a typed call");
	}
	co_return;
}

Ref<InputEvent> key(Key p_key, bool p_pressed, bool p_echo = false) {
	Ref<InputEventKey> event;
	event.instantiate();
	event->set_keycode(p_key);
	event->set_physical_keycode(p_key);
	event->set_pressed(p_pressed);
	event->set_echo(p_echo);
	return event;
}

Ref<InputEvent> action(const char *p_action, bool p_pressed) {
	Ref<InputEventAction> event;
	event.instantiate();
	event->set_action(p_action);
	event->set_pressed(p_pressed);
	return event;
}

// Each of these, pushed into the running tree as a player's input comes, leaves the game running:
// a quit would end the process at the end of the frame, and no later frame would resume the case.
Task inputThatIsNoCancelLeavesTheGameRunning(Case &t) {
	addScoreboard(t);
	const std::pair<const char *, Ref<InputEvent>> events[] = {
		{ "Escape held (echo)", key(KEY_ESCAPE, true, true) },
		{ "Escape released", key(KEY_ESCAPE, false) },
		{ "another key", key(KEY_Q, true) },
		{ "ui_cancel released", action("ui_cancel", false) },
		{ "ui_accept pressed", action("ui_accept", true) },
	};
	for (const auto &[what, event] : events) {
		t.tree()->get_root()->push_input(event);
		co_await t.frames(2);
		t.check(t.tree()->get_root()->get_child_count() > 0, std::string(what) + ": the game runs on");
	}
}

// A playground outside the tree has none to quit, and a null event is no input at all.
Task noTreeOrNoEventNoQuit(Case &t) {
	Playground *detached = memnew(Playground);
	detached->_unhandled_input(key(KEY_ESCAPE, true));
	detached->_unhandled_input(Ref<InputEvent>());
	memdelete(detached);
	co_await t.frames(2); // a quit would end the process before this frame
}

const CaseEntry cases[] = {
	{ "the engine sees one method and nothing else", &engineSeesOneMethodAndNothingElse },
	{ "the time label shows the elapsed seconds exactly", &timeLabelShowsTheElapsedSecondsExactly },
	{ "the time label follows the engine's frames", &timeLabelFollowsTheEnginesFrames },
	{ "seconds text uses exponents only outside the plain range", &secondsTextUsesExponentsOnlyOutsidePlainRange },
	{ "a scene without the time label still counts time", &aSceneWithoutTheTimeLabelStillCountsTime },
	{ "the count label follows deliveries", &theCountLabelFollowsDeliveries },
	{ "an engine call ignores its arguments", &anEngineCallIgnoresItsArguments },
	{ "input that is no cancel leaves the game running", &inputThatIsNoCancelLeavesTheGameRunning },
	{ "no tree or no event, no quit", &noTreeOrNoEventNoQuit },
};

} // namespace

std::span<const CaseEntry> playgroundCases() {
	return cases;
}

} // namespace quillmoor::native
