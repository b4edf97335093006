// The member convention, on a small class of its own with one property of each kind.
#include "support/fixtures.hpp"
#include "support/reflection.hpp"

#include <members.hpp>
#include <node_ref.hpp>

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/core/memory.hpp>
#include <godot_cpp/variant/utility_functions.hpp>

#include <optional>

using namespace godot;
using quillmoor::testing::instantiate;
using quillmoor::testing::text;

namespace {

// Checks how properties and methods declared through members.hpp behave once the engine calls
// them. Probe binds an object, a float and an int property plus one plain method; the fixture
// registers it once and puts a new instance in the tree for each test. The tests then reach the
// same accessors by three routes, a call by name with Variants, Object.set and get, and a typed
// ptrcall, and compare both the stored value and the error lines collected in output. Two further
// tests cover registration of an unknown class and how nodes print.
class Probe : public Node2D {
	GDCLASS(Probe, Node2D)

public:
	quillmoor::NodeRef<Node2D> target;
	double ratio = 0.5;
	int64_t count = 3;
	int pokes = 0;

	Node2D *getTarget() const { return target.get(); }
	// None of these accessors checks its argument, so the refusals the tests expect must come from
	// the binding layer before a setter runs.
	void setTarget(Node2D *p_target) { target = p_target; }
	double getRatio() const { return ratio; }
	void setRatio(double p_ratio) { ratio = p_ratio; }
	int64_t getCount() const { return count; }
	void setCount(int64_t p_count) { count = p_count; }
	void poke() { pokes++; }

protected:
	static void _bind_methods() {
		QUILLMOOR_REQUIRE_CLASS(Probe);
		// Static storage keeps the table alive after _bind_methods returns, so a binding that
		// holds on to an entry does not dangle.
		static constexpr quillmoor::PropertyAccess<Probe> properties[] = {
			quillmoor::property<&Probe::getTarget, &Probe::setTarget>("target"),
			quillmoor::property<&Probe::getRatio, &Probe::setRatio>("ratio"),
			quillmoor::property<&Probe::getCount, &Probe::setCount>("count"),
		};
		for (const auto &property : properties) {
			quillmoor::bindProperty(property);
		}
		static constexpr quillmoor::PlainMethod<Probe> pokeMethod { "poke", &Probe::poke };
		quillmoor::bindPlainMethod(pokeMethod);
	}
};

// Never registered: its member registration must refuse to run.
class Unregistered : public Node2D {
	GDCLASS(Unregistered, Node2D)

protected:
	// Calling initialize_class directly reaches this line without the engine registration that
	// register_class performs first.
	static void _bind_methods() { QUILLMOOR_REQUIRE_CLASS(Unregistered); }
};

class MemberConvention : public quillmoor::testing::SceneTest {
protected:
	static void SetUpTestSuite() {
		quillmoor::testing::loadedExtension();
		// Registration outlasts the suite, so the guard keeps a repeated run in the same process
		// from registering Probe twice.
		if (!ClassDB::class_exists("Probe")) {
			ClassDB::register_class<Probe>();
		}
	}
	void SetUp() override {
		SceneTest::SetUp();
		probe = addToRoot(instantiate<Probe>("Probe"));
	}
	Probe *probe = nullptr;
};

TEST_F(MemberConvention, EngineSeesAccessorsDeclaredExactly) {
	// The object property names its class twice, as the node type hint's text and as the class
	// name; the two number properties carry neither.
	quillmoor::testing::expectExposedMembers("Probe",
			{
					{ "target", Variant::OBJECT, PROPERTY_HINT_NODE_TYPE, "Node2D", "Node2D" },
					{ "ratio", Variant::FLOAT, PROPERTY_HINT_NONE, "", "" },
					{ "count", Variant::INT, PROPERTY_HINT_NONE, "", "" },
			},
			{ "poke" });
}

TEST_F(MemberConvention, NewInstanceReadsItsDefaults) {
	// An empty target reads as plain nil, not as an object Variant holding null.
	EXPECT_EQ(probe->get("target").get_type(), Variant::NIL);
	EXPECT_EQ(probe->get("ratio"), Variant(0.5));
	EXPECT_EQ(probe->get("ratio").get_type(), Variant::FLOAT);
	EXPECT_EQ(probe->get("count"), Variant(3));
	EXPECT_EQ(probe->get("count").get_type(), Variant::INT);
}

// Each row: a property, the value handed to its setter, and what must follow.
struct SetterCase {
	const char *property;
	Variant value;
	const char *message; // nullptr: accepted without a word
};

// Types must match exactly, with no conversion between numbers: 1 is refused for ratio and 2.5 for
// count. Nil clears target but is an error for the two numbers, which have no empty state.
TEST_F(MemberConvention, SettersCheckTheirArgument) {
	Node2D *node2d = addToRoot(instantiate<Node2D>("Node2D"));
	Node *plainNode = addToRoot(instantiate<Node>("Node"));
	Label *label = addToRoot(instantiate<Label>("Label"));
	Probe *otherProbe = addToRoot(instantiate<Probe>("Probe"));

	// The rows run in order on one probe, so accepted values carry over: the first refused target
	// row must leave otherProbe in place, and the first refused ratio row must leave -1e300. The
	// count -9000000000 does not fit in 32 bits, so it also shows that the full 64-bit value is
	// kept.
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
		SCOPED_TRACE(std::string(c.property) + " <- " + text(c.value));
		output.clear();
		const Variant before = probe->get(c.property);
		// Calls the bound setter by its engine name, for example _mproxy_set_ratio, so the result
		// can be checked for nil as well.
		const Variant result = probe->call(StringName(std::string("_mproxy_set_") + c.property), c.value);
		EXPECT_EQ(result.get_type(), Variant::NIL);
		EXPECT_TRUE(output.out.empty());
		if (c.message) {
			// Comparing the whole vector demands exactly one message, not merely that this one is
			// among them.
			EXPECT_EQ(output.err, std::vector<std::string> { c.message });
			EXPECT_EQ(probe->get(c.property), before);
		} else {
			EXPECT_TRUE(output.err.empty());
			EXPECT_EQ(probe->get(c.property), c.value);
		}
	}
}

TEST_F(MemberConvention, EveryArgumentCountReachesTheAccessors) {
	for (const char *property : { "target", "ratio", "count" }) {
		output.clear();
		// A missing argument is a different case from a nil one and has its own message; target,
		// which accepts nil, refuses this too.
		probe->call(StringName(std::string("_mproxy_set_") + property));
		EXPECT_EQ(
				output.err, std::vector<std::string> { std::string("Unable to set `") + property + "`, no arguments" });
	}
	EXPECT_EQ(probe->get("ratio"), Variant(0.5));

	output.clear();
	// Only the first argument counts: 9.5 is stored and 10 is dropped without a message.
	probe->call("_mproxy_set_ratio", 9.5, 10);
	probe->call("_mproxy_set_count", 9, "ignored");
	EXPECT_TRUE(output.err.empty());
	EXPECT_EQ(probe->call("_mproxy_get_ratio", 1, 2, 3), Variant(9.5));
	EXPECT_EQ(probe->call("_mproxy_get_count", Variant()), Variant(9));

	// Object.set goes through the setter too, messages included.
	probe->set("count", 1.5);
	EXPECT_EQ(output.err, std::vector<std::string> { "Unable to set `count`, argument is not Int" });

	EXPECT_EQ(probe->call("poke", 1, "two", Vector2()).get_type(), Variant::NIL);
	probe->call("poke");
	EXPECT_EQ(probe->pokes, 2);
}

TEST_F(MemberConvention, TypedCallsTakeThePtrcallPath) {
	double ratio = 4.25;
	// A ptrcall carries no Variants: each array element is the address of a raw value, and the
	// result is written straight into the caller's variable.
	const void *ratioArgs[] = { &ratio };
	ASSERT_TRUE(offline::ptrcall(probe, "_mproxy_set_ratio", ratioArgs, nullptr));
	double ratioOut = 0;
	ASSERT_TRUE(offline::ptrcall(probe, "_mproxy_get_ratio", nullptr, &ratioOut));
	EXPECT_EQ(ratioOut, 4.25);

	int64_t count = -12;
	const void *countArgs[] = { &count };
	ASSERT_TRUE(offline::ptrcall(probe, "_mproxy_set_count", countArgs, nullptr));
	int64_t countOut = 0;
	ASSERT_TRUE(offline::ptrcall(probe, "_mproxy_get_count", nullptr, &countOut));
	EXPECT_EQ(countOut, -12);

	Node2D *node = addToRoot(instantiate<Node2D>("Node2D"));
	GDExtensionObjectPtr nodeOwner = node->_owner;
	// For an object, the element points at a variable that holds the engine's object pointer,
	// hence _owner, not the C++ wrapper, and the extra address-of.
	const void *targetArgs[] = { &nodeOwner };
	ASSERT_TRUE(offline::ptrcall(probe, "_mproxy_set_target", targetArgs, nullptr));
	GDExtensionObjectPtr targetOut = nullptr;
	ASSERT_TRUE(offline::ptrcall(probe, "_mproxy_get_target", nullptr, &targetOut));
	EXPECT_EQ(targetOut, nodeOwner);

	// A typed call still checks the class, and a null object clears.
	Node *plain = addToRoot(instantiate<Node>("Node"));
	GDExtensionObjectPtr plainOwner = plain->_owner;
	const void *plainArgs[] = { &plainOwner };
	output.clear();
	offline::ptrcall(probe, "_mproxy_set_target", plainArgs, nullptr);
	EXPECT_EQ(output.err, std::vector<std::string> { "Unable to set `target`, argument is not Node2D" });
	// The refused call must leave the earlier target in place.
	EXPECT_EQ(probe->get("target"), Variant(node));
	GDExtensionObjectPtr none = nullptr;
	// The argument itself is present and points at a null object pointer, which is what clears the
	// target.
	const void *noneArgs[] = { &none };
	offline::ptrcall(probe, "_mproxy_set_target", noneArgs, nullptr);
	EXPECT_EQ(probe->get("target").get_type(), Variant::NIL);

	ASSERT_TRUE(offline::ptrcall(probe, "poke", nullptr, nullptr));
	EXPECT_EQ(probe->pokes, 1);
}

TEST_F(MemberConvention, NodeReferenceReadsNoneOnceTheNodeIsFreed) {
	Node2D *node = addToRoot(instantiate<Node2D>("Node2D"));
	probe->set("target", node);
	// The probe is not told of the deletion, so the next read has to find out for itself that the
	// node is gone.
	memdelete(node);
	EXPECT_EQ(probe->get("target").get_type(), Variant::NIL);
}

TEST_F(MemberConvention, PropertiesStillWorkInTheEditor) {
	offline::set_editor_hint(true);
	probe->set("ratio", 8.0);
	EXPECT_EQ(probe->get("ratio"), Variant(8.0));
	// The int 8 is refused although 8.0 is already stored, so the editor hint does not loosen the
	// type check.
	probe->set("ratio", 8);
	EXPECT_EQ(output.err, std::vector<std::string> { "Unable to set `ratio`, argument is not Double" });
}

TEST(MemberRegistration, StopsWhenTheClassIsUnknownToTheEngine) {
	quillmoor::testing::loadedExtension();
	// The death test runs the statement in a child process, so the abort does not end the test
	// program. The pattern lets the message span lines and requires this file's name with a line
	// number, which ties the report to where the macro is used.
	EXPECT_DEATH(Unregistered::initialize_class(), "Assertion failed(.|\n)*members_test.cpp:[0-9]+");
}

} // namespace

using PrintedObjects = quillmoor::testing::SceneTest;

// Each class prints as the engine prints its own nodes, beside an engine node as the yardstick.
TEST_F(PrintedObjects, EachClassPrintsAsAnEngineNode) {
	for (const char *className : { "Playground", "Spawner", "Worker", "Node2D" }) {
		SCOPED_TRACE(className);
		Node *node = instantiate<Node>(className);
		ASSERT_NE(node, nullptr);
		// With id 42 a Worker gives <Worker#42>, and once named, Farm hand:<Worker#42>.
		const std::string object =
				std::string("<") + className + "#" + std::to_string(int64_t(node->get_instance_id())) + ">";
		output.clear();
		UtilityFunctions::print(node);
		node->set_name("Farm hand");
		UtilityFunctions::print(node);
		EXPECT_EQ(text(Variant(node).stringify()), "Farm hand:" + object);
		EXPECT_EQ(output.out, (std::vector<std::string> { object, "Farm hand:" + object }));
		// The node never joined a tree, so nothing else would free it.
		memdelete(node);
	}
}
