// The offline scene tree's own walks (entering, ready, leaving) when a callback on the way
// frees a node that the walk has not reached yet.
#include "support/fixtures.hpp"

#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

using namespace godot;

namespace {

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

class TreeWalks : public quillmoor::testing::SceneTest {
protected:
	static void SetUpTestSuite() {
		quillmoor::testing::loadedExtension();
		if (!ClassDB::class_exists("Reaper")) {
			ClassDB::register_class<Reaper>();
		}
	}
};

TEST_F(TreeWalks, ACallbackMayFreeASiblingTheWalkHasNotReached) {
	struct Case {
		const char *signal;
		bool firstChildSignals; // entering and ready visit children first to last, leaving last to first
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
		Node *signalling = c.firstChildSignals ? first : second;
		Node *victim = c.firstChildSignals ? second : first;
		reaper->victim = victim->get_instance_id();
		signalling->connect(c.signal, callable_mp(reaper, &Reaper::strike));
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
		memdelete(parent);
		memdelete(reaper);
	}
}

} // namespace
