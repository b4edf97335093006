// The offline engine's object locks, as the engine keeps them: free() called on an object that
// is emitting a signal or running a method called through the engine is refused, memdelete()
// is not, and an object freed while it emits is reported.
#include "support/fixtures.hpp"
#include "support/hook.hpp"

#include <gmock/gmock.h>

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/ref_counted.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/godot.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>
#include <offline/text.hpp>

#include <string>

using namespace godot;
using quillmoor::testing::Hook;
using ::testing::HasSubstr;

namespace {

// A node that frees a node of the test's choosing, in whichever way the test picks.
class Bell : public Node {
	GDCLASS(Bell, Node)

public:
	enum class Freeing { MEMDELETE, CALL_FREE };

	uint64_t victim = 0;
	Freeing how = Freeing::MEMDELETE;
	int strikes = 0;

	void strike() {
		strikes++;
		Object *target = ObjectDB::get_instance(victim);
		if (!target) {
			return;
		}
		if (how == Freeing::MEMDELETE) {
			memdelete(target);
		} else {
			target->call("free");
		}
	}
	// Frees itself from its own frame callback, which the engine calls without a lock.
	bool freeSelfInProcess = false;
	void _process(double) override {
		if (freeSelfInProcess) {
			memdelete(this);
		}
	}

protected:
	static void _bind_methods() { ADD_SIGNAL(MethodInfo("rung")); }
};

// The bell's "strike" as the engine sees it, so that a call by name reaches it.
void registerStrike() {
	static const StringName className("Bell");
	static const StringName methodName("strike");
	GDExtensionClassMethodInfo info {};
	info.name = const_cast<StringName *>(&methodName);
	info.call_func = [](void *, GDExtensionClassInstancePtr p_instance, const GDExtensionConstVariantPtr *,
							 GDExtensionInt, GDExtensionVariantPtr, GDExtensionCallError *r_error) {
		static_cast<Bell *>(p_instance)->strike();
		r_error->error = GDEXTENSION_CALL_OK;
	};
	info.method_flags = METHOD_FLAGS_DEFAULT;
	internal::gdextension_interface_classdb_register_extension_class_method(internal::library, &className, &info);
}

enum class Lock { EMITTING, CALLED_BY_NAME, CALLED_THROUGH_CALLABLE, DEFERRED_CALL };

// Has the bell strike while it is locked in the given way; when it emits, p_next listens
// after it.
void lockAndStrike(Bell *p_bell, Lock p_lock, Bell *p_next = nullptr) {
	switch (p_lock) {
		case Lock::EMITTING:
			p_bell->connect("rung", callable_mp(p_bell, &Bell::strike), Object::CONNECT_ONE_SHOT);
			if (p_next) {
				p_bell->connect("rung", callable_mp(p_next, &Bell::strike));
			}
			p_bell->emit_signal("rung");
			break;
		case Lock::CALLED_BY_NAME:
			p_bell->call("strike");
			break;
		case Lock::CALLED_THROUGH_CALLABLE:
			Callable(p_bell, "strike").call();
			break;
		case Lock::DEFERRED_CALL:
			p_bell->call_deferred("strike");
			offline::run_frames(p_bell->get_tree(), 1);
			break;
	}
}

class ObjectLocks : public quillmoor::testing::SceneTest {
protected:
	static void SetUpTestSuite() {
		quillmoor::testing::loadedExtension();
		if (!ClassDB::class_exists("Bell")) {
			ClassDB::register_class<Bell>();
			registerStrike();
		}
		quillmoor::testing::registerHook();
	}
	void SetUp() override {
		SceneTest::SetUp();
		expectEngineErrors = true;
	}
};

TEST_F(ObjectLocks, FreeCalledOnAnObjectThatEmitsOrIsCalledIsRefused) {
	struct Case {
		const char *name;
		Lock lock;
	};
	const std::string refusal = "ERROR: Object is locked and can't be freed.";
	for (const Case c : { Case { "emitting", Lock::EMITTING }, Case { "called by name", Lock::CALLED_BY_NAME },
				 Case { "called through a callable", Lock::CALLED_THROUGH_CALLABLE },
				 Case { "a deferred call", Lock::DEFERRED_CALL } }) {
		SCOPED_TRACE(c.name);
		output.clear();
		Bell *bell = addToRoot(memnew(Bell));
		bell->victim = bell->get_instance_id();
		bell->how = Bell::Freeing::CALL_FREE;
		lockAndStrike(bell, c.lock);
		ASSERT_EQ(ObjectDB::get_instance(bell->victim), bell);
		EXPECT_EQ(bell->strikes, 1);
		ASSERT_EQ(output.engine_errors.size(), 1u);
		EXPECT_EQ(output.engine_errors[0].substr(0, output.engine_errors[0].find('\n')), refusal);

		// Once the emission or call is over the lock is gone.
		const int64_t before = offline::live_objects();
		bell->strike();
		EXPECT_EQ(offline::live_objects(), before - 1);
		EXPECT_EQ(output.engine_errors.size(), 1u);
	}
}

// As the engine does, memdelete() from C++ frees a locked object; one that was emitting is
// reported, and its emission ends there.
TEST_F(ObjectLocks, MemdeleteFreesALockedObjectAndReportsAnEmittingOne) {
	struct Case {
		const char *name;
		Lock lock;
		bool reported;
	};
	for (const Case c :
			{ Case { "emitting", Lock::EMITTING, true }, Case { "called by name", Lock::CALLED_BY_NAME, false },
					Case { "a deferred call", Lock::DEFERRED_CALL, false } }) {
		SCOPED_TRACE(c.name);
		output.clear();
		Bell *bell = addToRoot(memnew(Bell));
		const uint64_t id = bell->get_instance_id();
		bell->victim = id;
		Bell *later = addToRoot(memnew(Bell));
		lockAndStrike(bell, c.lock, later);
		EXPECT_EQ(ObjectDB::get_instance(id), nullptr);
		EXPECT_EQ(later->strikes, 0);
		ASSERT_EQ(output.engine_errors.size(), c.reported ? 1u : 0u);
		if (c.reported) {
			EXPECT_THAT(output.engine_errors[0],
					HasSubstr("ERROR: Object <Object#" + std::to_string(id) +
							  "> was freed or unreferenced while a signal is being emitted from it."));
		}
		memdelete(later);
	}
}

TEST_F(ObjectLocks, AnEmitterFreedWithItsParentIsFreedAndReported) {
	Node *parent = addToRoot(memnew(Node));
	Bell *emitter = memnew(Bell);
	parent->add_child(emitter);
	Bell *reaper = addToRoot(memnew(Bell));
	reaper->victim = parent->get_instance_id();
	emitter->connect("rung", callable_mp(reaper, &Bell::strike));
	Bell *later = addToRoot(memnew(Bell));
	emitter->connect("rung", callable_mp(later, &Bell::strike));
	const uint64_t emitterId = emitter->get_instance_id();

	emitter->emit_signal("rung");

	EXPECT_EQ(ObjectDB::get_instance(emitterId), nullptr);
	EXPECT_EQ(reaper->strikes, 1);
	EXPECT_EQ(later->strikes, 0) << "an emission ends with its emitter";
	ASSERT_EQ(output.engine_errors.size(), 1u);
	EXPECT_THAT(
			output.engine_errors[0], HasSubstr("ERROR: Object <Object#" + std::to_string(emitterId) +
											   "> was freed or unreferenced while a signal is being emitted from it."));
}

TEST_F(ObjectLocks, AnUnlockedObjectIsFreedAndACountedOneIsNot) {
	Bell *bell = addToRoot(memnew(Bell));
	const uint64_t bellId = bell->get_instance_id();
	bell->call("free");
	EXPECT_EQ(ObjectDB::get_instance(bellId), nullptr);
	EXPECT_TRUE(output.engine_errors.empty());

	// The engine calls frame callbacks without a lock: a node may free itself there.
	Bell *selfish = addToRoot(memnew(Bell));
	selfish->freeSelfInProcess = true;
	const uint64_t selfishId = selfish->get_instance_id();
	runFrames(1);
	EXPECT_EQ(ObjectDB::get_instance(selfishId), nullptr);
	EXPECT_TRUE(output.engine_errors.empty());

	Ref<RefCounted> counted;
	counted.instantiate();
	counted->call("free");
	EXPECT_EQ(counted->get_reference_count(), 1);
	ASSERT_EQ(output.engine_errors.size(), 1u);
	EXPECT_THAT(output.engine_errors[0], HasSubstr("ERROR: Can't free a RefCounted object."));
}

} // namespace

// Each engine class serves exactly the properties it declares: every declared one with a value
// reads back what is written to it, and a Node2D declares its global position too.
TEST(EngineProperties, EveryDeclaredPropertyIsServed) {
	quillmoor::testing::loadedExtension();
	offline::Capture output;
	ClassDBSingleton *classes = ClassDBSingleton::get_singleton();
	int served = 0;
	for (const char *name : { "Node", "CanvasItem", "Node2D", "Control", "Label", "Sprite2D", "CollisionObject2D",
				 "CharacterBody2D", "Area2D", "CircleShape2D", "CollisionShape2D", "NavigationPolygon",
				 "TileSetAtlasSource", "TileSet", "TileMapLayer", "NavigationAgent2D" }) {
		SCOPED_TRACE(name);
		Variant instance = ClassDB::instantiate(name);
		Object *object = instance;
		ASSERT_NE(object, nullptr);
		const TypedArray<Dictionary> declared = classes->class_get_property_list(name, true);
		for (int64_t i = 0; i < declared.size(); i++) {
			const StringName property = Dictionary(declared[i])["name"];
			SCOPED_TRACE(offline::std_string(property));
			Variant value = object->get(property);
			if (value.get_type() == Variant::NIL && int64_t(Dictionary(declared[i])["type"]) == Variant::INT) {
				value = int64_t(1); // a setting stored as given reads back once written
			}
			const bool reference = int64_t(Dictionary(declared[i])["type"]) == Variant::OBJECT;
			const bool writtenOnly = offline::std_string(property).rfind("offset_", 0) == 0; // no layout offline
			if (value.get_type() == Variant::NIL) {
				EXPECT_TRUE(reference || writtenOnly) << "declared but not served";
				continue;
			}
			EXPECT_TRUE(offline::set_accepted(object, property, value));
			EXPECT_EQ(offline::std_string(object->get(property).stringify()), offline::std_string(value.stringify()));
			served++;
		}
		if (!Object::cast_to<RefCounted>(object)) {
			instance = Variant();
			memdelete(object);
		}
	}
	EXPECT_GT(served, 20);
	EXPECT_TRUE(output.engine_errors.empty());

	const TypedArray<Dictionary> node2d = classes->class_get_property_list("Node2D", true);
	bool globalPosition = false;
	for (int64_t i = 0; i < node2d.size(); i++) {
		globalPosition = globalPosition || StringName(Dictionary(node2d[i])["name"]) == StringName("global_position");
	}
	EXPECT_TRUE(globalPosition);
}

// An emission calls the connections as they were when it began, as the engine's does: one
// made by a handler waits for the next emission, one removed by a handler is still called.
TEST_F(ObjectLocks, AnEmissionWalksTheConnectionsItBeganWith) {
	expectEngineErrors = false;
	Bell *bell = addToRoot(memnew(Bell));
	Bell *early = addToRoot(memnew(Bell));
	Bell *late = addToRoot(memnew(Bell));
	Bell *added = addToRoot(memnew(Bell));
	Hook *hook = addToRoot(memnew(Hook));
	hook->action = [&] {
		if (hook->calls == 1) {
			bell->connect("rung", callable_mp(added, &Bell::strike));
			bell->disconnect("rung", callable_mp(late, &Bell::strike));
		}
	};
	bell->connect("rung", callable_mp(early, &Bell::strike));
	bell->connect("rung", callable_mp(hook, &Hook::fire));
	bell->connect("rung", callable_mp(late, &Bell::strike));

	bell->emit_signal("rung");
	EXPECT_EQ(early->strikes, 1);
	EXPECT_EQ(late->strikes, 1) << "removed during the emission, still called in it";
	EXPECT_EQ(added->strikes, 0) << "made during the emission, called from the next";

	bell->emit_signal("rung");
	EXPECT_EQ(early->strikes, 2);
	EXPECT_EQ(late->strikes, 1);
	EXPECT_EQ(added->strikes, 1);
	EXPECT_TRUE(output.engine_errors.empty());
}
