// The spawner's settings: what the engine sees of them, their defaults, the setters' checks and
// the one counted reference on the worker scene.
#include "support/fixtures.hpp"
#include "support/reflection.hpp"

#include <nodes/playground.hpp>
#include <nodes/spawner.hpp>

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>

#include <array>
#include <string>

using namespace godot;
using quillmoor::testing::instantiate;
using quillmoor::testing::text;

namespace {

// Classes derived from the ones two properties want; the setters must take them too.
class HomeField : public quillmoor::Playground {
	// GDCLASS gives the type a class name of its own with Playground as parent, so a setter that
	// compared class names instead of asking about inheritance would fail the subclass row below.
	GDCLASS(HomeField, quillmoor::Playground)

protected:
	static void _bind_methods() {}
};

class FarmLayer : public TileMapLayer {
	GDCLASS(FarmLayer, TileMapLayer)

protected:
	static void _bind_methods() {}
};

// The order is a contract: the refusals of a SetterRow, earlier and good are all indexed by
// position in this list, so a new property needs an entry at the same place in each. Index 3, for
// instance, is speed, whose earlier value is 2.75 and whose good value is 3.5.
constexpr std::array<const char *, 5> propertyNames = { "playground", "tilemap", "workerScene", "speed", "total" };

// The returned Ref is the sole holder of the new scene. The reference tests below rely on that:
// once the caller's Ref is gone, whatever keeps the scene alive is what the spawner stored.
Ref<PackedScene> newScene() {
	Ref<PackedScene> scene;
	scene.instantiate();
	return scene;
}

class SpawnerSettings : public quillmoor::testing::SceneTest {
protected:
	static void SetUpTestSuite() {
		// The extension has to come first, because HomeField names Playground as its parent and a
		// parent class must be registered before its child.
		quillmoor::testing::loadedExtension();
		// GoogleTest can run this again in one process when tests are repeated, and a class must
		// not be registered twice. HomeField answers for FarmLayer too, as both are registered
		// together.
		if (!ClassDB::class_exists("HomeField")) {
			ClassDB::register_class<HomeField>();
			ClassDB::register_class<FarmLayer>();
		}
	}
	void SetUp() override {
		SceneTest::SetUp();
		spawner = instantiate<Node2D>("Spawner");
	}
	void TearDown() override {
		// The spawner is deleted while a parent it may have been given still exists. A test that
		// deletes it earlier has to null the pointer, or it would be deleted twice here.
		if (spawner) {
			memdelete(spawner);
		}
		SceneTest::TearDown();
	}

	Node2D *spawner = nullptr;
};

TEST(SpawnerClass, EngineSeesFivePropertiesAndToto) {
	// This is a plain TEST without the fixture, so no suite set-up has loaded the extension for
	// it.
	quillmoor::testing::loadedExtension();
	auto *db = ClassDBSingleton::get_singleton();
	EXPECT_EQ(db->get_parent_class("Spawner"), StringName("Node2D"));
	quillmoor::testing::expectExposedMembers("Spawner",
			{
					{ "playground", Variant::OBJECT, PROPERTY_HINT_NODE_TYPE, "Playground", "Playground" },
					{ "tilemap", Variant::OBJECT, PROPERTY_HINT_NODE_TYPE, "TileMapLayer", "TileMapLayer" },
					{ "workerScene", Variant::OBJECT, PROPERTY_HINT_NONE, "", "PackedScene" },
					{ "speed", Variant::FLOAT, PROPERTY_HINT_NONE, "", "" },
					{ "total", Variant::INT, PROPERTY_HINT_NONE, "", "" },
			},
			{ "toto" });
	EXPECT_EQ(db->class_get_signal_list("Spawner", true).size(), 0);
}

TEST_F(SpawnerSettings, NewSpawnerReadsItsDefaults) {
	// An unset object property has to read as nil itself, not as a value of type OBJECT that holds
	// null, hence the check of the type.
	EXPECT_EQ(spawner->get("playground").get_type(), Variant::NIL);
	EXPECT_EQ(spawner->get("tilemap").get_type(), Variant::NIL);
	EXPECT_EQ(spawner->get("workerScene").get_type(), Variant::NIL);
	EXPECT_EQ(spawner->get("speed").get_type(), Variant::FLOAT);
	// The exact comparison also pins the precision: a default kept in a 32-bit float would read
	// back as about 0.150000006 and fail.
	EXPECT_EQ(double(spawner->get("speed")), 0.15);
	EXPECT_EQ(spawner->get("total").get_type(), Variant::INT);
	EXPECT_EQ(int64_t(spawner->get("total")), 20);
	EXPECT_EQ(Object::cast_to<quillmoor::Spawner>(spawner)->getSpawned(), 0);
	EXPECT_TRUE(output.err.empty());
}

// For each property: nullptr when the value is stored, otherwise the reason of the refusal.
struct SetterRow {
	const char *what;
	Variant value;
	std::array<const char *, 5> refusals;
};

// Runs 20 values against 5 properties, 100 pairs in all. Each pair starts from a known stored
// value, so a refusal must leave that value in place and an acceptance must replace it.
TEST_F(SpawnerSettings, SettersTakeOnlyTheirOwnKindOfValue) {
	Node *plainNode = addToRoot(instantiate<Node>("Node"));
	Node2D *node2d = addToRoot(instantiate<Node2D>("Node2D"));
	Node *worker = addToRoot(instantiate<Node>("Worker"));
	Node *playground = addToRoot(instantiate<Node>("Playground"));
	Node *homeField = addToRoot(instantiate<Node>("HomeField"));
	Node *tilemap = addToRoot(instantiate<Node>("TileMapLayer"));
	Node *farmLayer = addToRoot(instantiate<Node>("FarmLayer"));
	Ref<PackedScene> scene = newScene();
	Ref<Texture2D> texture;
	texture.instantiate();
	// Values made of nodes freed since: the value keeps the object, which is gone.
	const Variant freedNode = instantiate<Node>("Node");
	// It was of the right class when the value was made, so a check that trusted the pointer in
	// the value would touch a dead object. The expected answer is the ordinary type refusal.
	const Variant freedPlayground = instantiate<Node>("Playground");
	const Variant freedTilemap = instantiate<Node>("TileMapLayer");
	for (const Variant *value : { &freedNode, &freedPlayground, &freedTilemap }) {
		memdelete(static_cast<Object *>(*value));
	}

	constexpr const char *notPlayground = "argument is not Playground";
	constexpr const char *notTileMap = "argument is not TileMapLayer";
	constexpr const char *notScene = "argument is not PackedScene";
	constexpr const char *notDouble = "argument is not Double";
	constexpr const char *notInt = "argument is not Int";
	// Numbers are not converted: the int 7 is refused by speed and the float 1.0 by total, though
	// neither would lose anything. Nil clears the three object properties, while the two numeric
	// ones refuse it with a reason of its own.
	const SetterRow rows[] = {
		{ "nil", Variant(), { nullptr, nullptr, nullptr, "argument is nil", "argument is nil" } },
		{ "bool", Variant(true), { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "int", Variant(7), { notPlayground, notTileMap, notScene, notDouble, nullptr } },
		{ "negative int", Variant(int64_t(-5)), { notPlayground, notTileMap, notScene, notDouble, nullptr } },
		{ "float", Variant(1.0), { notPlayground, notTileMap, notScene, nullptr, notInt } },
		{ "negative float", Variant(-0.5), { notPlayground, notTileMap, notScene, nullptr, notInt } },
		{ "string", Variant("Playground"), { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "Vector2", Variant(Vector2(1, 2)), { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "Node", Variant(plainNode), { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "Node2D", Variant(node2d), { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "Worker", Variant(worker), { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "Playground", Variant(playground), { nullptr, notTileMap, notScene, notDouble, notInt } },
		{ "Playground subclass", Variant(homeField), { nullptr, notTileMap, notScene, notDouble, notInt } },
		{ "TileMapLayer", Variant(tilemap), { notPlayground, nullptr, notScene, notDouble, notInt } },
		{ "TileMapLayer subclass", Variant(farmLayer), { notPlayground, nullptr, notScene, notDouble, notInt } },
		{ "PackedScene", Variant(scene), { notPlayground, notTileMap, nullptr, notDouble, notInt } },
		{ "Texture2D", Variant(texture), { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "freed Node", freedNode, { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "freed Playground", freedPlayground, { notPlayground, notTileMap, notScene, notDouble, notInt } },
		{ "freed TileMapLayer", freedTilemap, { notPlayground, notTileMap, notScene, notDouble, notInt } },
	};
	// Values that no row holds, so that "unchanged" and "stored" can be told apart.
	Node *otherPlayground = addToRoot(instantiate<Node>("Playground"));
	Node *otherTilemap = addToRoot(instantiate<Node>("TileMapLayer"));
	Ref<PackedScene> otherScene = newScene();
	const Variant earlier[] = { otherPlayground, otherTilemap, otherScene, 2.75, int64_t(99) };

	for (const SetterRow &row : rows) {
		for (size_t p = 0; p < propertyNames.size(); p++) {
			const char *property = propertyNames[p];
			SCOPED_TRACE(std::string(property) + " <- " + row.what);
			// Reset for each row, since the row before may have stored its value. The output is
			// cleared after this, so that what is compared below comes from the set under test
			// alone.
			spawner->set(property, earlier[p]);
			output.clear();
			// As a scene load sets it.
			spawner->set(property, row.value);
			EXPECT_TRUE(output.out.empty());
			if (const char *reason = row.refusals[p]) {
				// Comparing the whole list demands exactly one message. Setting speed to 7 must
				// give "Unable to set `speed`, argument is not Double" and nothing before or after
				// it.
				EXPECT_EQ(output.err,
						std::vector<std::string> { std::string("Unable to set `") + property + "`, " + reason });
				EXPECT_EQ(spawner->get(property), earlier[p]);
			} else {
				EXPECT_TRUE(output.err.empty());
				EXPECT_EQ(spawner->get(property), row.value);
				// For the nil row this asks that a cleared object property read back as nil rather
				// than as an empty object value.
				EXPECT_EQ(spawner->get(property).get_type(), row.value.get_type());
			}
		}
	}
}

TEST_F(SpawnerSettings, SetterArgumentCounts) {
	Node *playground = addToRoot(instantiate<Node>("Playground"));
	Node *tilemap = addToRoot(instantiate<Node>("TileMapLayer"));
	Ref<PackedScene> scene = newScene();
	const Variant good[] = { playground, tilemap, scene, 3.5, int64_t(4) };
	const Variant bad = Vector2(5, 6);

	for (size_t p = 0; p < propertyNames.size(); p++) {
		const char *property = propertyNames[p];
		// A property assignment passes exactly one value, so other argument counts can be tried
		// only by calling the methods by name, such as _mproxy_set_speed.
		const StringName setter(std::string("_mproxy_set_") + property);
		const StringName getter(std::string("_mproxy_get_") + property);
		SCOPED_TRACE(property);
		const Variant before = spawner->get(property);

		output.clear();
		EXPECT_EQ(spawner->call(setter).get_type(), Variant::NIL);
		EXPECT_EQ(
				output.err, std::vector<std::string> { std::string("Unable to set `") + property + "`, no arguments" });
		EXPECT_EQ(spawner->get(property), before);

		// Only the first argument counts, whatever follows it.
		output.clear();
		// The Vector2 would be refused by all five setters if it were looked at, so silence here
		// shows that the second argument was ignored.
		EXPECT_EQ(spawner->call(setter, good[p], bad).get_type(), Variant::NIL);
		EXPECT_TRUE(output.err.empty());
		EXPECT_EQ(spawner->call(getter, bad, bad), good[p]);

		// With the order swapped, the bad value is refused and the good one behind it is no
		// fallback. The list was empty after the accepted call, so a size of 1 counts this
		// refusal, and the value read next is the one stored before.
		spawner->call(setter, bad, good[p]);
		EXPECT_EQ(output.err.size(), 1u);
		EXPECT_EQ(spawner->get(property), good[p]);
	}
}

TEST_F(SpawnerSettings, WorkerSceneHoldsOneReferenceWhileStored) {
	Ref<PackedScene> scene = newScene();
	// The count while the test's own Ref is the one holder. Later counts are given relative to it.
	const int32_t alone = scene->get_reference_count();

	// The value handed to set is a temporary with a reference of its own, but it is gone at the
	// end of the statement, so the one extra reference counted next is the spawner's.
	spawner->set("workerScene", scene);
	EXPECT_EQ(scene->get_reference_count(), alone + 1);
	// Storing the same scene again must take one reference and give one back. A setter that forgot
	// the release would leave alone + 2.
	spawner->set("workerScene", scene);
	EXPECT_EQ(scene->get_reference_count(), alone + 1);

	Ref<PackedScene> other = newScene();
	spawner->set("workerScene", other);
	EXPECT_EQ(scene->get_reference_count(), alone);
	EXPECT_EQ(other->get_reference_count(), alone + 1);

	spawner->set("workerScene", Variant());
	EXPECT_EQ(other->get_reference_count(), alone);
	EXPECT_EQ(spawner->get("workerScene").get_type(), Variant::NIL);

	// A refused value leaves the stored scene's count alone.
	spawner->set("workerScene", scene);
	spawner->set("workerScene", 1.5);
	EXPECT_EQ(scene->get_reference_count(), alone + 1);

	memdelete(spawner);
	// Keeps TearDown from deleting the spawner a second time.
	spawner = nullptr;
	EXPECT_EQ(scene->get_reference_count(), alone);
}

TEST_F(SpawnerSettings, StoredSceneLivesExactlyAsLongAsTheSpawnerHoldsIt) {
	// The local Ref dies when the lambda returns and just the id comes out, so from here on the
	// spawner's reference alone keeps the scene alive.
	const uint64_t sceneId = [&] {
		Ref<PackedScene> scene = newScene();
		spawner->set("workerScene", scene);
		return scene->get_instance_id();
	}();
	ASSERT_NE(ObjectDB::get_instance(sceneId), nullptr);
	EXPECT_EQ(spawner->get("workerScene"), Variant(ObjectDB::get_instance(sceneId)));

	spawner->set("workerScene", Variant());
	EXPECT_EQ(ObjectDB::get_instance(sceneId), nullptr);
}

// The stored nodes are not owned by the spawner and are deleted while still set. A getter that
// handed out a bare stored pointer would return a dead object here.
TEST_F(SpawnerSettings, NodeReferencesReadNoneOnceTheNodeIsFreed) {
	Node *playground = addToRoot(instantiate<Node>("Playground"));
	Node *tilemap = addToRoot(instantiate<Node>("TileMapLayer"));
	spawner->set("playground", playground);
	spawner->set("tilemap", tilemap);
	memdelete(playground);
	memdelete(tilemap);
	EXPECT_EQ(spawner->get("playground").get_type(), Variant::NIL);
	EXPECT_EQ(spawner->get("tilemap").get_type(), Variant::NIL);
}

TEST_F(SpawnerSettings, InTheEditorPropertiesWorkAndNothingRuns) {
	offline::set_editor_hint(true);
	Node2D *parent = addToRoot(instantiate<Node2D>("Node2D"));
	Node *playground = addToRoot(instantiate<Node>("Playground"));
	Ref<PackedScene> scene = newScene();
	// The scene is given something to produce, so a spawn that did happen would add a Worker and
	// show in the child count below.
	offline::set_scene_factory(scene.ptr(), [] { return instantiate<Node>("Worker"); });
	spawner->set("playground", playground);
	spawner->set("workerScene", scene);
	spawner->set("speed", 0.0);
	spawner->set("total", int64_t(3));
	parent->add_child(spawner);
	runFrames(30);

	EXPECT_EQ(spawner->get("playground"), Variant(playground));
	EXPECT_EQ(spawner->get("workerScene"), Variant(scene));
	EXPECT_EQ(double(spawner->get("speed")), 0.0);
	EXPECT_EQ(int64_t(spawner->get("total")), 3);
	spawner->set("speed", 1);
	EXPECT_EQ(output.err, std::vector<std::string> { "Unable to set `speed`, argument is not Double" });
	EXPECT_TRUE(output.out.empty());
	// The one child is the spawner itself.
	EXPECT_EQ(parent->get_child_count(), 1);
	EXPECT_EQ(offline::timer_count(tree), 0u);
	EXPECT_EQ(Object::cast_to<quillmoor::Spawner>(spawner)->getSpawned(), 0);
}

} // namespace
