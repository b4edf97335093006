// The scoreboard: its engine-visible rows, the two labels and the cancel action.
#include "support/fixtures.hpp"
#include "support/reflection.hpp"

#include <nodes/playground.hpp>

#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/input_event_action.hpp>
#include <godot_cpp/classes/input_event_key.hpp>
#include <godot_cpp/classes/label.hpp>

using namespace godot;
using quillmoor::testing::instantiate;
using quillmoor::testing::text;

namespace {

// Tests the scoreboard through its visible effects: the text of two labels, the quit request on
// its tree and the absence of printed output. The fixture builds a Playground with a CanvasLayer
// holding the labels Test and Total. Process steps drive the time label, calls to onWheatCollected
// drive the count label, and input events pushed at the root drive quitting. Elapsed time and
// count live in the node, so tests that need a clean start create another one.
class PlaygroundTest : public quillmoor::testing::SceneTest {
protected:
	void SetUp() override {
		SceneTest::SetUp();
		// The playground enters the tree before its labels exist, so it cannot rely on having
		// found them at that moment.
		playground = addToRoot(instantiate<Node2D>("Playground"));
		layer = instantiate<CanvasLayer>("CanvasLayer");
		layer->set_name("CanvasLayer");
		playground->add_child(layer);
		testLabel = addLabel("Test", "time");
		totalLabel = addLabel("Total", "none yet");
	}
	Label *addLabel(const char *p_name, const char *p_text) {
		Label *label = instantiate<Label>("Label");
		label->set_name(p_name);
		label->set_text(p_text);
		layer->add_child(label);
		return label;
	}
	void deliver(int p_times) {
		for (int i = 0; i < p_times; i++) {
			playground->call("onWheatCollected");
		}
	}

	Node2D *playground = nullptr;
	CanvasLayer *layer = nullptr;
	Label *testLabel = nullptr;
	Label *totalLabel = nullptr;
};

TEST(PlaygroundClass, EngineSeesOneMethodAndNothingElse) {
	quillmoor::testing::loadedExtension();
	auto *db = ClassDBSingleton::get_singleton();
	EXPECT_EQ(db->get_parent_class("Playground"), StringName("Node2D"));
	quillmoor::testing::expectExposedMembers("Playground", {}, { "onWheatCollected" });
	// The second argument leaves out inherited signals, so those of Node2D do not count here.
	EXPECT_EQ(db->class_get_signal_list("Playground", true).size(), 0);
}

struct TimeCase {
	std::vector<double> deltas;
	const char *shown;
};

TEST_F(PlaygroundTest, TimeLabelShowsTheElapsedSecondsExactly) {
	// Each row's deltas are fed one per step and summed as doubles. Adding 0.1 and 0.2 must show
	// 0.30000000000000004, so the text may not round, while a sum of exactly 1 keeps its decimal
	// as 1.0.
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
		// Elapsed time adds up, so every row needs a new playground. The label layer moves over to
		// it, leaving the fixture's own playground without a label to write to.
		Node2D *fresh = addToRoot(instantiate<Node2D>("Playground"));
		layer->get_parent()->remove_child(layer);
		fresh->add_child(layer);
		for (double delta : c.deltas) {
			offline::process_step(tree, delta);
		}
		EXPECT_EQ(text(testLabel->get_text()), c.shown);
		// The layer has to leave before the memdelete below, because a freed node takes its
		// children along.
		fresh->remove_child(layer);
		playground->add_child(layer);
		memdelete(fresh);
	}
	EXPECT_TRUE(output.out.empty());
}

TEST(SecondsText, UsesExponentsOnlyOutsidePlainRange) {
	// The upper switch lies between 1e15, still written out, and 1e16. At the lower end 9.999e-05
	// takes an exponent, while the test above shows 0.0001 plain.
	const std::pair<double, const char *> cases[] = {
		{ 9.999e-05, "9.999e-05" },
		{ 1e-300, "1e-300" },
		{ 2.5, "2.5" },
		{ 1e15, "1000000000000000.0" },
		{ 1e16, "1e+16" },
		{ 12345678.9, "12345678.9" },
	};
	for (const auto &[seconds, shown] : cases) {
		EXPECT_EQ(text(quillmoor::secondsText(seconds)), shown);
	}
}

TEST_F(PlaygroundTest, SceneWithoutTimeLabelStillCountsTime) {
	memdelete(testLabel);
	runFrames(10);
	EXPECT_TRUE(output.out.empty());
	EXPECT_TRUE(output.err.empty());
	Label *late = addLabel("Test", "");
	offline::process_step(tree, 0.5);
	// Ten frames of 1/60 s plus 0.5 s make about 0.6667, so time went on without the label.
	// Comparing four characters ignores the rounding tail.
	EXPECT_EQ(text(late->get_text()).substr(0, 4), "0.66");
}

TEST_F(PlaygroundTest, CountLabelFollowsDeliveries) {
	runFrames(3);
	// Until the first delivery the label keeps its scene text; no 0 is written.
	EXPECT_EQ(text(totalLabel->get_text()), "none yet");
	deliver(3);
	EXPECT_EQ(text(totalLabel->get_text()), "3");

	// Missing for three deliveries, then added: the count went on meanwhile.
	memdelete(totalLabel);
	deliver(3);
	// A plain Node with the right name must not be written to as a label, yet its delivery still
	// counts: 3 + 3 + 1 + 1 gives the 8 below.
	Node *impostor = instantiate<Node>("Node");
	impostor->set_name("Total");
	layer->add_child(impostor);
	deliver(1);
	// Freed first so that the name Total is available to the new label.
	memdelete(impostor);
	Label *again = addLabel("Total", "");
	deliver(1);
	EXPECT_EQ(text(again->get_text()), "8");
}

TEST_F(PlaygroundTest, EngineCallIgnoresItsArguments) {
	Variant result = playground->call("onWheatCollected", 42, "extra", Vector2(1, 2));
	EXPECT_EQ(result.get_type(), Variant::NIL);
	EXPECT_EQ(text(totalLabel->get_text()), "1");
	// The only argument slot is null, so the typed call must not read through it.
	const void *none[] = { nullptr };
	ASSERT_TRUE(offline::ptrcall(playground, "onWheatCollected", none, nullptr));
	EXPECT_EQ(text(totalLabel->get_text()), "2");
}

struct InputCase {
	const char *what;
	Ref<InputEvent> event;
	bool quits;
};

Ref<InputEvent> key(Key p_key, bool p_pressed, bool p_echo = false, bool p_modifiers = false) {
	Ref<InputEventKey> event;
	event.instantiate();
	event->set_keycode(p_key);
	event->set_pressed(p_pressed);
	event->set_echo(p_echo);
	event->set_shift_pressed(p_modifiers);
	event->set_ctrl_pressed(p_modifiers);
	return event;
}

Ref<InputEvent> action(const char *p_action, bool p_pressed) {
	Ref<InputEventAction> event;
	event.instantiate();
	event->set_action(p_action);
	event->set_pressed(p_pressed);
	return event;
}

TEST_F(PlaygroundTest, CancelActionQuitsWithCodeZero) {
	const InputCase cases[] = {
		{ "Escape pressed", key(KEY_ESCAPE, true), true },
		{ "Escape held (echo)", key(KEY_ESCAPE, true, true), false },
		{ "Escape with Shift and Ctrl", key(KEY_ESCAPE, true, false, true), true },
		{ "Escape released", key(KEY_ESCAPE, false), false },
		{ "another key", key(KEY_Q, true), false },
		{ "ui_cancel action", action("ui_cancel", true), true },
		{ "ui_cancel released", action("ui_cancel", false), false },
		{ "ui_accept action", action("ui_accept", true), false },
	};
	for (const InputCase &c : cases) {
		SCOPED_TRACE(c.what);
		// A tree per row keeps a quit requested by one event from showing up in the next.
		SceneTree *fresh = offline::create_tree();
		Node2D *root = instantiate<Node2D>("Playground");
		fresh->get_root()->add_child(root);
		fresh->get_root()->push_input(c.event);
		EXPECT_EQ(offline::quit_requested(fresh), c.quits);
		EXPECT_EQ(offline::exit_code(fresh), 0);
		memdelete(fresh);
	}
	EXPECT_TRUE(output.out.empty());
}

TEST_F(PlaygroundTest, NoTreeNoEventNoQuit) {
	// This instance never enters a tree, so Escape finds nothing to quit; the second call passes a
	// null event.
	auto *detached = instantiate<quillmoor::Playground>("Playground");
	detached->_unhandled_input(key(KEY_ESCAPE, true));
	detached->_unhandled_input(Ref<InputEvent>());
	memdelete(detached);
	EXPECT_FALSE(offline::quit_requested(tree));
}

TEST_F(PlaygroundTest, DoesNothingInTheEditor) {
	// The hint goes on after the playground has entered the tree, so a check made only on entry
	// would not pass.
	offline::set_editor_hint(true);
	runFrames(5);
	tree->get_root()->push_input(key(KEY_ESCAPE, true));
	EXPECT_EQ(text(testLabel->get_text()), "time");
	EXPECT_FALSE(offline::quit_requested(tree));
	// The method is no virtual override: it still counts when called.
	deliver(1);
	EXPECT_EQ(text(totalLabel->get_text()), "1");
}

} // namespace
