// The offline scene tree's own walks (entering, ready, leaving) when a callback on the way
// frees a node that the walk has not reached yet; how much work its bookkeeping takes on wide
// and deep trees; and how deep it lets a tree grow.
#include "support/fixtures.hpp"

#include <gmock/gmock.h>

#include <godot_cpp/classes/scene_tree_timer.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <offline/text.hpp>

#include <limits>
#include <string>

using namespace godot;

namespace {

// Frees another node from inside a signal callback. It holds the victim's instance id, not a
// pointer, because the lookup gives null once the node is gone, so a second strike does nothing.
class Reaper : public Node {
	GDCLASS(Reaper, Node)

public:
	uint64_t victim = 0;
	void strike() {
		if (Object *node = ObjectDB::get_instance(victim)) {
			memdelete(node);
		}
	}

protected:
	static void _bind_methods() {}
};

class Alarm : public Node {
	GDCLASS(Alarm, Node)

public:
	int rings = 0;
	void ring() { rings++; }

protected:
	static void _bind_methods() {}
};

class TreeWalks : public quillmoor::testing::SceneTest {
protected:
	// Registration outlives the suite, so the check keeps a repeated run in the same process from
	// registering twice. Asking for Reaper is enough, as both classes are registered together.
	static void SetUpTestSuite() {
		quillmoor::testing::loadedExtension();
		if (!ClassDB::class_exists("Reaper")) {
			ClassDB::register_class<Reaper>();
			ClassDB::register_class<Alarm>();
		}
	}
};

// As Godot 4.3 keeps a timer's time (the engine lane shows it): never below zero, NaN read as
// zero, so that such a timer runs out at the first frame rather than never.
TEST_F(TreeWalks, ATimerOfNoTimeOrNaNRunsOutAtTheFirstFrame) {
	const double nan = std::numeric_limits<double>::quiet_NaN();
	const double inf = std::numeric_limits<double>::infinity();
	Alarm *alarm = addToRoot(memnew(Alarm));
	for (const double seconds : { nan, -inf, -1.0, 0.0 }) {
		SCOPED_TRACE(seconds);
		// The alarm is shared by the cases, so its count starts again for each timer.
		alarm->rings = 0;
		Ref<SceneTreeTimer> timer = tree->create_timer(seconds);
		EXPECT_EQ(timer->get_time_left(), 0.0);
		timer->connect("timeout", callable_mp(alarm, &Alarm::ring));
		runFrames(1);
		EXPECT_EQ(alarm->rings, 1);
	}
	alarm->rings = 0;
	Ref<SceneTreeTimer> later = tree->create_timer(5.0);
	later->connect("timeout", callable_mp(alarm, &Alarm::ring));
	// The timer was made with 5 seconds, far more than one frame, so the ring below can come only
	// from NaN being read as zero here as well.
	later->set_time_left(nan);
	EXPECT_EQ(later->get_time_left(), 0.0);
	runFrames(1);
	EXPECT_EQ(alarm->rings, 1);
	// Five timers were made and have run out; the tree must have let go of them all.
	EXPECT_EQ(offline::timer_count(tree), 0u);
}

TEST_F(TreeWalks, ACallbackMayFreeASiblingTheWalkHasNotReached) {
	struct Case {
		const char *signal;
		bool firstChildSignals; // entering and ready visit children first to last, leaving last to first
		// True when adding the parent to the tree starts the walk, false when removing it does.
		bool enter;
	};
	for (const Case c : { Case { "tree_entered", true, true }, Case { "ready", true, true },
				 Case { "tree_exiting", false, false } }) {
		SCOPED_TRACE(c.signal);
		Node *parent = memnew(Node);
		Node *first = memnew(Node);
		Node *second = memnew(Node);
		parent->add_child(first);
		parent->add_child(second);
		Reaper *reaper = addToRoot(memnew(Reaper));
		// The signalling child is the one the walk reaches first, so the victim is still ahead of
		// it. For "tree_exiting" that means the second child signals and the first is freed.
		Node *signalling = c.firstChildSignals ? first : second;
		Node *victim = c.firstChildSignals ? second : first;
		reaper->victim = victim->get_instance_id();
		signalling->connect(c.signal, callable_mp(reaper, &Reaper::strike));
		// A leaving walk needs the parent in the tree beforehand; in the entering cases it must
		// stay out until the callback is connected.
		if (!c.enter) {
			addToRoot(parent);
		}
		const uint64_t victimId = reaper->victim;

		if (c.enter) {
			addToRoot(parent);
		} else {
			tree->get_root()->remove_child(parent);
		}
		EXPECT_EQ(ObjectDB::get_instance(victimId), nullptr);
		EXPECT_EQ(parent->get_child_count(), 1);
		// The parent is the test's to free in every case: after remove_child it belongs to no
		// tree. The surviving child goes with it.
		memdelete(parent);
		memdelete(reaper);
	}
}

// Counts its frames, to show which nodes the tree processes.
class Ticker : public Node {
	GDCLASS(Ticker, Node)

public:
	int processed = 0;
	int physicsProcessed = 0;
	void _process(double) override { processed++; }
	void _physics_process(double) override { physicsProcessed++; }

protected:
	static void _bind_methods() {}
};

class TreeBookkeeping : public quillmoor::testing::SceneTest {
protected:
	static void SetUpTestSuite() {
		quillmoor::testing::loadedExtension();
		if (!ClassDB::class_exists("Ticker")) {
			ClassDB::register_class<Ticker>();
		}
	}
	// Work done by p_step on the counter p_field.
	template <typename Step> uint64_t work(uint64_t offline::TreeWork::*p_field, Step p_step) {
		// The counter is a running total, so the work of a step is the difference between two
		// readings.
		const uint64_t before = offline::tree_work().*p_field;
		p_step();
		return offline::tree_work().*p_field - before;
	}
};

TEST_F(TreeBookkeeping, SiblingsAreAddedFoundAndFreedInWorkLinearInTheirNumber) {
	constexpr int siblings = 20000;
	for (const bool sameName : { false, true }) {
		SCOPED_TRACE(sameName ? "one name for all" : "a name each");
		Node *field = addToRoot(memnew(Node));
		const uint64_t visits = work(&offline::TreeWork::sibling_visits, [&] {
			for (int i = 0; i < siblings; i++) {
				Node *crop = memnew(Node);
				crop->set_name(sameName ? String("Crop") : String(("Crop" + std::to_string(i)).c_str()));
				field->add_child(crop);
			}
			EXPECT_NE(field->get_node_or_null(NodePath(sameName ? "Crop" : "Crop19999")), nullptr);
			field->remove_child(field->get_child(0));
			memdelete(field);
		});
		// The bound is 8 * 20000 = 160000 visits. Comparing every new child with its earlier
		// siblings would take about 200 million.
		EXPECT_LT(visits, uint64_t(8 * siblings));
	}
	EXPECT_EQ(tree->get_root()->get_child_count(), 0);
}

TEST_F(TreeBookkeeping, ADeepChainDecidesWhoProcessesInWorkLinearInItsDepth) {
	constexpr int depth = 3000;
	Node *top = addToRoot(memnew(Ticker));
	Node *bottom = top;
	for (int i = 1; i < depth; i++) {
		Node *next = memnew(Ticker);
		bottom->add_child(next);
		bottom = next;
	}
	constexpr int frames = 3;
	const uint64_t visits = work(&offline::TreeWork::process_mode_visits, [&] { runFrames(frames); });
	// The bound is 8 * 3000 * 3 = 72000 visits. The nodes inherit their mode, so climbing to the
	// top anew for each would take about 4.5 million a frame.
	EXPECT_LT(visits, uint64_t(8 * depth * frames));
	// Without this, a tree that processed nothing would pass the bound above.
	EXPECT_EQ(Object::cast_to<Ticker>(bottom)->processed, frames);
	memdelete(top);
}

TEST_F(TreeBookkeeping, ProcessModesFollowChangesOfModeParentAndPause) {
	Node *disabled = addToRoot(memnew(Node));
	disabled->set_process_mode(Node::PROCESS_MODE_DISABLED);
	Node *pausable = addToRoot(memnew(Node));
	Ticker *ticker = memnew(Ticker);
	disabled->add_child(ticker);
	// Runs one frame and returns how many times the ticker was processed in it, so the checks
	// don't depend on earlier frames.
	const auto framesNow = [&] {
		const int before = ticker->processed;
		runFrames(1);
		return ticker->processed - before;
	};
	EXPECT_EQ(framesNow(), 0) << "under a disabled parent";
	disabled->set_process_mode(Node::PROCESS_MODE_INHERIT);
	EXPECT_EQ(framesNow(), 1) << "the parent now inherits";
	disabled->set_process_mode(Node::PROCESS_MODE_DISABLED);
	EXPECT_EQ(framesNow(), 0) << "disabled again";
	// A node has one parent at a time, so it must leave the old one before it is added to the new.
	disabled->remove_child(ticker);
	pausable->add_child(ticker);
	EXPECT_EQ(framesNow(), 1) << "moved under a pausable parent";
	tree->set_pause(true);
	EXPECT_EQ(framesNow(), 0) << "paused";
	pausable->set_process_mode(Node::PROCESS_MODE_WHEN_PAUSED);
	EXPECT_EQ(framesNow(), 1) << "the parent runs when paused";
	ticker->set_process_mode(Node::PROCESS_MODE_PAUSABLE);
	EXPECT_EQ(framesNow(), 0) << "its own mode wins";
	tree->set_pause(false);
	EXPECT_EQ(framesNow(), 1);
	// Physics callbacks follow the same modes: both counters end at 4, one for each check above
	// that expects a frame.
	EXPECT_EQ(ticker->physicsProcessed, ticker->processed);
}

TEST_F(TreeBookkeeping, FrameWalksVisitOnlyNodesThatOverrideACallback) {
	Node *field = addToRoot(memnew(Node));
	for (int i = 0; i < 1000; i++) {
		field->add_child(memnew(Node));
	}
	Ticker *ticker = memnew(Ticker);
	field->add_child(ticker);
	runFrames(1); // the tree's shape settles
	const uint64_t visits = work(&offline::TreeWork::process_mode_visits, [&] {
		field->set_process_mode(Node::PROCESS_MODE_INHERIT); // every node resolves its mode again
		runFrames(1);
	});
	// A walk over the 1000 plain nodes would go far past this bound.
	EXPECT_LT(visits, 50u);
	// One frame to settle and one measured.
	EXPECT_EQ(ticker->processed, 2);
	EXPECT_EQ(ticker->physicsProcessed, 2);
}

// p_levels nodes, each the child of the one before; returns the first.
Node *chain(int p_levels) {
	// The top node counts as the first level, so the loop starts at 1 and a chain of 1 has no
	// children.
	Node *top = memnew(Node);
	Node *bottom = top;
	for (int level = 1; level < p_levels; level++) {
		Node *next = memnew(Node);
		bottom->add_child(next);
		bottom = next;
	}
	return top;
}

TEST_F(TreeBookkeeping, ATreeDeeperThanTheLimitIsRefused) {
	expectEngineErrors = true;
	// The root is the first level, so the deepest chain under it has one node fewer.
	Node *top = addToRoot(chain(offline::max_tree_depth - 1));
	Node *bottom = top;
	while (bottom->get_child_count() > 0) {
		bottom = bottom->get_child(0);
	}
	// A tree exactly at the limit is accepted: 4095 nodes under the root put the bottom one on
	// level 4096.
	EXPECT_TRUE(output.engine_errors.empty());
	EXPECT_TRUE(bottom->is_inside_tree());

	struct Case {
		const char *name;
		int height; // levels of the subtree being added
		Node *at;
	};
	Node *shallow = addToRoot(memnew(Node));
	// Each case ends below level 4096. One node under the bottom lands on 4097; three levels under
	// the bottom's grandparent, on 4094, also reach 4097; 4096 levels under a node on level 2
	// reach 4098.
	for (const Case c : { Case { "one node below the deepest", 1, bottom },
				 Case { "a subtree reaching below the limit", 3, bottom->get_parent()->get_parent() },
				 Case { "a chain longer than the limit", offline::max_tree_depth, shallow } }) {
		SCOPED_TRACE(c.name);
		// Drops the error of the case before, so that the count of one below belongs to this case.
		output.clear();
		Node *subtree = chain(c.height);
		subtree->set_name("Deep");
		ASSERT_TRUE(output.engine_errors.empty());
		c.at->add_child(subtree);
		// A refused subtree gets no parent, so the test still owns it and frees it below.
		EXPECT_EQ(subtree->get_parent(), nullptr);
		ASSERT_EQ(output.engine_errors.size(), 1u);
		EXPECT_THAT(output.engine_errors[0],
				::testing::HasSubstr("ERROR: Can't add child 'Deep' to '" + offline::std_string(c.at->get_name()) +
									 "': the tree would be more than 4096 levels deep."));
		memdelete(subtree);
	}
	memdelete(top);
	memdelete(shallow);
}

} // namespace
