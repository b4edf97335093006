// The member convention, on a small class of its own with one property of each kind, and how
// each of the library's classes prints.
#include "reflection.hpp"
#include "suites.hpp"

#include <members.hpp>
#include <node_ref.hpp>

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/array.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <string>

using namespace godot;

namespace quillmoor::native {

namespace {

class Probe : public Node2D {
	GDCLASS(Probe, Node2D)

public:
	// The reference survives the death of its node: once that node is deleted, get() gives null
	// and the property reads nil, which nodeReferenceReadsNoneOnceTheNodeIsFreed checks.
	NodeRef<Node2D> target;
	// Both initial values are repeated as literals in newInstanceReadsItsDefaults, and 0.5 again
	// in everyArgumentCountReachesTheAccessors, so change them together.
	double ratio = 0.5;
	int64_t count = 3;
	// Not bound as a property; the cases read it straight from C++ to count the calls that
	// arrived.
	int pokes = 0;

	Node2D *getTarget() const { return target.get(); }
	void setTarget(Node2D *p_target) { target = p_target; }
	double getRatio() const { return ratio; }
	void setRatio(double p_ratio) { ratio = p_ratio; }
	int64_t getCount() const { return count; }
	void setCount(int64_t p_count) { count = p_count; }
	void poke() { pokes++; }

protected:
	static void _bind_methods() {
		QUILLMOOR_REQUIRE_CLASS(Probe);
		// Static storage keeps the descriptors alive after _bind_methods returns, so an address
		// taken of them stays valid.
		static constexpr PropertyAccess<Probe> properties[] = {
			property<&Probe::getTarget, &Probe::setTarget>("target"),
			property<&Probe::getRatio, &Probe::setRatio>("ratio"),
			property<&Probe::getCount, &Probe::setCount>("count"),
		};
		for (const auto &property : properties) {
			bindProperty(property);
		}
		static constexpr PlainMethod<Probe> pokeMethod { "poke", &Probe::poke };
		bindPlainMethod(pokeMethod);
	}
};

Task engineSeesAccessorsDeclaredExactly(Case &t) {
	// A property or method added to Probe has to be added here too, with its type and hint; only
	// the object property carries a hint and a class name.
	checkExposedMembers(t, "Probe",
			{
					{ "target", Variant::OBJECT, PROPERTY_HINT_NODE_TYPE, "Node2D", "Node2D" },
					{ "ratio", Variant::FLOAT, PROPERTY_HINT_NONE, "", "" },
					{ "count", Variant::INT, PROPERTY_HINT_NONE, "", "" },
			},
			{ "poke" });
	co_return;
}

Task newInstanceReadsItsDefaults(Case &t) {
	Probe *probe = t.add(memnew(Probe));
	t.checkEqual(probe->get("target"), Variant(), "target");
	t.checkEqual(probe->get("ratio"), 0.5, "ratio");
	t.checkEqual(probe->get("count"), int64_t(3), "count");
	co_return;
}

// Each row: a property, the value handed to its setter, and the message it must print (none:
// accepted without a word).
struct SetterCase {
	const char *property;
	Variant value;
	const char *message;
};

// The rows share one probe and run in order, so each refused row must preserve what the last
// accepted one stored. `otherProbe` has to outlast four refusals before nil clears it, -1e300
// five, and -9000000000 three.
Task settersCheckTheirArgument(Case &t) {
	Node2D *node2d = t.add(memnew(Node2D));
	Node *plainNode = t.add(memnew(Node));
	// A Label is a CanvasItem but not a Node2D, so this catches a check that stops at a common
	// ancestor.
	Label *label = t.add(memnew(Label));
	Probe *otherProbe = t.add(memnew(Probe));
	Probe *probe = t.add(memnew(Probe));

	// Types are matched strictly: the integer 1 is refused for `ratio` although it would convert
	// without loss. Nil clears `target` but is an error for the two numbers. -1e300 would overflow
	// a float and -9000000000 a 32-bit integer, so either would show a narrowing on the way.
	const SetterCase cases[] = {
		{ "target", Variant(node2d), nullptr },
		{ "target", Variant(otherProbe), nullptr }, // a class derived from Node2D
		{ "target", Variant(plainNode), "Unable to set `target`, argument is not Node2D" },
		{ "target", Variant(label), "Unable to set `target`, argument is not Node2D" },
		{ "target", Variant(1.0), "Unable to set `target`, argument is not Node2D" },
		{ "target", Variant("node"), "Unable to set `target`, argument is not Node2D" },
		{ "target", Variant(), nullptr }, // clears
		{ "ratio", Variant(2.5), nullptr },
		{ "ratio", Variant(-1e300), nullptr },
		{ "ratio", Variant(1), "Unable to set `ratio`, argument is not Double" },
		{ "ratio", Variant(true), "Unable to set `ratio`, argument is not Double" },
		{ "ratio", Variant("2.5"), "Unable to set `ratio`, argument is not Double" },
		{ "ratio", Variant(node2d), "Unable to set `ratio`, argument is not Double" },
		{ "ratio", Variant(), "Unable to set `ratio`, argument is nil" },
		{ "count", Variant(7), nullptr },
		{ "count", Variant(int64_t(-9000000000)), nullptr },
		{ "count", Variant(2.5), "Unable to set `count`, argument is not Int" },
		{ "count", Variant(Vector2(1, 2)), "Unable to set `count`, argument is not Int" },
		{ "count", Variant(), "Unable to set `count`, argument is nil" },
	};
	for (const SetterCase &c : cases) {
		const std::string what = std::string(c.property) + " <- " + text(c.value);
		const Variant before = probe->get(c.property);
		// The expectation has to be in place before the call that prints the message.
		if (c.message) {
			Case::expectStderr(c.message);
		}
		// Calls the bound setter by its own name, for example `_mproxy_set_ratio`, so the Variant
		// reaches it as it is.
		const Variant result = probe->call(StringName(String("_mproxy_set_") + c.property), c.value);
		t.checkEqual(result, Variant(), what + ": the setter's result");
		// The message decides the expected value as well: with one, the property must still read
		// `before`; without one, it must read the value just passed.
		t.checkEqual(probe->get(c.property), c.message ? before : c.value, what);
	}
	co_return;
}

Task everyArgumentCountReachesTheAccessors(Case &t) {
	Probe *probe = t.add(memnew(Probe));
	for (const char *property : { "target", "ratio", "count" }) {
		Case::expectStderr(String("Unable to set `") + property + "`, no arguments");
		probe->call(StringName(String("_mproxy_set_") + property));
	}
	// Of the three properties, `ratio` stands for the others here: it still has its initial value
	// after the empty call.
	t.checkEqual(probe->get("ratio"), 0.5, "a setter called without arguments stores nothing");

	// The first arguments are a float and an integer to suit their setters; the surplus ones have
	// other values or types, so storing one by mistake would show in the reads below.
	probe->call("_mproxy_set_ratio", 9.5, 10);
	probe->call("_mproxy_set_count", 9, "ignored");
	t.checkEqual(probe->call("_mproxy_get_ratio", 1, 2, 3), 9.5, "only the first argument counts");
	t.checkEqual(probe->call("_mproxy_get_count", Variant()), int64_t(9), "a getter ignores its arguments");

	// Object.set goes through the setter too, messages included.
	Case::expectStderr("Unable to set `count`, argument is not Int");
	// 1.5 is refused, not cut down to 1, even though the call comes through the engine's general
	// property path.
	probe->set("count", 1.5);

	t.checkEqual(probe->call("poke", 1, "two", Vector2()), Variant(), "a plain method returns nothing");
	probe->call("poke");
	t.checkEqual(int64_t(probe->pokes), int64_t(2), "pokes, whatever the arguments");
	co_return;
}

// Typed GDScript reaches the accessors through the engine's typed calls (the values' types are
// known when the script is compiled), where an untyped call passes Variants.
constexpr const char *typedScript = R"(extends RefCounted

func round_trip(probe: Probe, node: Node2D) -> Array:
	probe.ratio = 4.25
	probe.count = -12
	probe.target = node
	var ratio: float = probe.ratio
	var count: int = probe.count
	var target: Node2D = probe.target
	probe.target = null
	var cleared: Node2D = probe.target
	probe.poke()
	return [ratio, count, target, cleared]
)";

Task typedCallsReachTheAccessors(Case &t) {
	Probe *probe = t.add(memnew(Probe));
	Node2D *node = t.add(memnew(Node2D));
	Variant typed = t.scriptInstance(typedScript);
	// Without an instance there is nothing to call, so the case ends here.
	if (typed.get_type() == Variant::NIL) {
		co_return;
	}
	// The script reads `target` before it sets it to null, so the third element is still the node
	// and only the fourth is nil.
	Array read = typed.call("round_trip", probe, node);
	Array expected;
	expected.push_back(4.25);
	expected.push_back(int64_t(-12));
	expected.push_back(node);
	expected.push_back(Variant());
	t.checkEqual(read, expected, "what typed code reads back");
	t.checkEqual(int64_t(probe->pokes), int64_t(1), "the typed call of the plain method");
	co_return;
}

Task nodeReferenceReadsNoneOnceTheNodeIsFreed(Case &t) {
	Probe *probe = t.add(memnew(Probe));
	Node2D *node = t.add(memnew(Node2D));
	probe->set("target", node);
	// Deletes the node at once, not at the end of the frame, so the next read already meets a dead
	// node. A deleted node also leaves its parent, so the stage does not free it again.
	memdelete(node);
	t.checkEqual(probe->get("target"), Variant(), "target after the node was freed");
	co_return;
}

// Each class prints as the engine prints its own nodes, beside an engine node as the yardstick.
Task eachClassPrintsAsAnEngineNode(Case &t) {
	for (const char *className : { "Node2D", "Playground", "Spawner", "Worker" }) {
		Object *made = ClassDBSingleton::get_singleton()->instantiate(className);
		Node *node = Object::cast_to<Node>(made);
		// A failed creation and an object that is no Node both end up as null here; the loop then
		// goes on to the next class.
		if (!t.check(node != nullptr, std::string(className) + " is made by name")) {
			continue;
		}
		// The id differs from run to run, so the expected text is built from the live instance. An
		// unnamed Worker with id 42 prints `<Worker#42>`, and once named, `Farm hand:<Worker#42>`.
		const String object = String("<") + className + "#" + String::num_int64(int64_t(node->get_instance_id())) + ">";
		Case::expectStdout(object);
		UtilityFunctions::print(node);
		node->set_name("Farm hand");
		Case::expectStdout("Farm hand:" + object);
		UtilityFunctions::print(node);
		t.checkEqual(Variant(node).stringify(), "Farm hand:" + object, std::string(className) + " as text");
		// The node never entered the tree, so no parent will free it.
		memdelete(node);
	}
	co_return;
}

const CaseEntry cases[] = {
	{ "the engine sees the accessors declared exactly", &engineSeesAccessorsDeclaredExactly },
	{ "a new instance reads its defaults", &newInstanceReadsItsDefaults },
	{ "setters check their argument", &settersCheckTheirArgument },
	{ "every argument count reaches the accessors", &everyArgumentCountReachesTheAccessors },
	{ "typed calls reach the accessors", &typedCallsReachTheAccessors },
	{ "a node reference reads none once the node is freed", &nodeReferenceReadsNoneOnceTheNodeIsFreed },
	{ "each class prints as an engine node", &eachClassPrintsAsAnEngineNode },
};

} // namespace

// Never registered: its member registration must refuse to run.
class Unregistered : public Node2D {
	GDCLASS(Unregistered, Node2D)

protected:
	static void _bind_methods() { QUILLMOOR_REQUIRE_CLASS(Unregistered); }
};

// Must run before the member cases are played: they look Probe up by name, and the typed script
// uses it as a type.
void registerMemberClasses() {
	ClassDB::register_class<Probe>();
}

// initialize_class is the step of registration that runs _bind_methods. Calling it directly gets
// there without the class having been registered. It is kept out of the case table and is reached
// through NativeTests::bindUnregisteredClass.
void bindUnregisteredClass() {
	Unregistered::initialize_class();
}

std::span<const CaseEntry> memberCases() {
	return cases;
}

} // namespace quillmoor::native
