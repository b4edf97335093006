// The spawner's settings: what the engine sees of them, their defaults, the setters' checks and
// the one counted reference on the worker scene. The spawners here never enter the tree, so no
// sequence starts. That nothing runs in the editor is played by the lane's editor group.
#include "reflection.hpp"
#include "suites.hpp"

#include <nodes/playground.hpp>
#include <nodes/spawner.hpp>
#include <nodes/worker.hpp>

#include <godot_cpp/classes/class_db_singleton.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/core/object.hpp>

#include <array>
#include <string>

using namespace godot;

namespace quillmoor::native {

namespace {

// Classes derived from the ones two properties want; the setters must take them too.
class HomeField : public Playground {
	GDCLASS(HomeField, Playground)

protected:
	static void _bind_methods() {}
};

class FarmLayer : public TileMapLayer {
	GDCLASS(FarmLayer, TileMapLayer)

protected:
	static void _bind_methods() {}
};

// The index into this array ties the tables below together: SetterRow::refusals, `earlier`, `good`
// and `notGood` all follow this order. A property added or moved here has to be added or moved in
// each of them.
constexpr std::array<const char *, 5> propertyNames = { "playground", "tilemap", "workerScene", "speed", "total" };

// An empty scene is enough, since these cases never instantiate it. Each call makes a separate
// object, so that one stored scene can be told from another.
Ref<PackedScene> newScene() {
	Ref<PackedScene> scene;
	scene.instantiate();
	return scene;
}

// The full line printed for a refusal: "speed" with "argument is nil" gives "Unable to set
// `speed`, argument is nil".
String refusal(const char *p_property, const char *p_reason) {
	return String("Unable to set `") + p_property + "`, " + p_reason;
}

Task engineSeesFivePropertiesAndToto(Case &t) {
	ClassDBSingleton *db = ClassDBSingleton::get_singleton();
	t.checkEqual(db->get_parent_class("Spawner"), StringName("Node2D"), "the parent class");
	// The order is part of the check: these five give the ten accessors in pairs, and `toto` has
	// to come after them as the eleventh method.
	checkExposedMembers(t, "Spawner",
			{
					{ "playground", Variant::OBJECT, PROPERTY_HINT_NODE_TYPE, "Playground", "Playground" },
					{ "tilemap", Variant::OBJECT, PROPERTY_HINT_NODE_TYPE, "TileMapLayer", "TileMapLayer" },
					{ "workerScene", Variant::OBJECT, PROPERTY_HINT_NONE, "", "PackedScene" },
					{ "speed", Variant::FLOAT, PROPERTY_HINT_NONE, "", "" },
					{ "total", Variant::INT, PROPERTY_HINT_NONE, "", "" },
			},
			{ "toto" });
	t.checkEqual(int64_t(db->class_get_signal_list("Spawner", true).size()), int64_t(0), "signals");
	// Nothing is awaited here, so this co_return is what makes the function a coroutine that
	// yields a Task. The other cases that end in one need it for the same reason.
	co_return;
}

// Made by name, as a scene load makes it; it prints nothing (an unannounced line fails the run).
Task newSpawnerReadsItsDefaults(Case &t) {
	// The engine hands the new object over in a Variant, which does not own a Node, so the case
	// has to free it itself.
	Spawner *spawner = Object::cast_to<Spawner>(ClassDBSingleton::get_singleton()->instantiate("Spawner"));
	if (!t.check(spawner != nullptr, "a Spawner is made by name")) {
		// This is also the only coroutine keyword in the function. If the guard goes, a co_return
		// is needed at the end.
		co_return;
	}
	t.checkEqual(spawner->get("playground"), Variant(), "playground");
	t.checkEqual(spawner->get("tilemap"), Variant(), "tilemap");
	t.checkEqual(spawner->get("workerScene"), Variant(), "workerScene");
	t.checkEqual(spawner->get("speed"), 0.15, "speed");
	t.checkEqual(spawner->get("total"), int64_t(20), "total");
	t.checkEqual(spawner->getSpawned(), int64_t(0), "spawned");
	memdelete(spawner);
}

// For each property: nullptr when the value is stored, otherwise the reason of the refusal.
struct SetterRow {
	const char *what;
	Variant value;
	// Entry p belongs to propertyNames[p]. The "int" row has nullptr only in the last place: 7 is
	// stored by `total` and refused by the other four, `speed` included.
	std::array<const char *, 5> refusals;
};

// Values made of nodes freed since: the value keeps the object, which is gone.
Variant freedValue(Node *p_node) {
	// The Variant has to be made while the node is alive, because it takes the object's instance
	// id along with the pointer.
	const Variant value = p_node;
	memdelete(p_node);
	return value;
}

// Tries each of the 20 values on each of the five properties, 100 assignments in all. Every one
// starts from a known stored value and is judged by two things: the refusal line, if one is due,
// and what the property reads afterwards.
Task settersTakeOnlyTheirOwnKindOfValue(Case &t) {
	// Not passed to t.add, so the spawner stays outside the tree and the case frees it at its end.
	Spawner *spawner = memnew(Spawner);
	Node *plainNode = t.add(memnew(Node));
	Node2D *node2d = t.add(memnew(Node2D));
	Worker *worker = t.add(memnew(Worker));
	Playground *playground = t.add(memnew(Playground));
	HomeField *homeField = t.add(memnew(HomeField));
	TileMapLayer *tilemap = t.add(memnew(TileMapLayer));
	FarmLayer *farmLayer = t.add(memnew(FarmLayer));
	Ref<PackedScene> scene = newScene();
	// Reference counted like a scene but of another class, to show that `workerScene` goes by the
	// class of the object.
	Ref<Texture2D> texture;
	texture.instantiate();
	const Variant freedNode = freedValue(memnew(Node));
	const Variant freedPlayground = freedValue(memnew(Playground));
	const Variant freedTilemap = freedValue(memnew(TileMapLayer));

	constexpr const char *notPlayground = "argument is not Playground";
	constexpr const char *notTileMap = "argument is not TileMapLayer";
	constexpr const char *notScene = "argument is not PackedScene";
	constexpr const char *notDouble = "argument is not Double";
	constexpr const char *notInt = "argument is not Int";
	// Nil clears the three object properties but is refused by the two numbers. Numbers are not
	// converted: `speed` refuses the int 7 and `total` refuses 1.0, though it has no fraction.
	// Negative numbers are stored as they are. A freed object is refused even where its class
	// would have fitted.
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
	Playground *otherPlayground = t.add(memnew(Playground));
	TileMapLayer *otherTilemap = t.add(memnew(TileMapLayer));
	Ref<PackedScene> otherScene = newScene();
	const Variant earlier[] = { otherPlayground, otherTilemap, otherScene, 2.75, int64_t(99) };

	for (const SetterRow &row : rows) {
		for (size_t p = 0; p < propertyNames.size(); p++) {
			const char *property = propertyNames[p];
			const std::string what = std::string(property) + " <- " + row.what;
			// Puts the property back to a known value before each try. Without this, the 7 stored
			// in `total` by the "int" row would still be there when a later row expects 99 after
			// its refusal.
			spawner->set(property, earlier[p]);
			const char *reason = row.refusals[p];
			if (reason) {
				// Announced before the assignment that prints it. Where the value should be stored
				// nothing is announced, so an unexpected refusal fails the run even if the value
				// read back happens to match.
				Case::expectStderr(refusal(property, reason));
			}
			// As a scene load sets it.
			spawner->set(property, row.value);
			// For `total`, the "int" row has to read 7 and the "float" row still 99.
			t.checkEqual(spawner->get(property), reason ? earlier[p] : row.value, what);
		}
	}
	memdelete(spawner);
	co_return;
}

// Calls the bound accessors by name, because assigning through `set` always passes exactly one
// value and could not show what other argument counts do.
Task setterArgumentCounts(Case &t) {
	Spawner *spawner = memnew(Spawner);
	Playground *playground = t.add(memnew(Playground));
	TileMapLayer *tilemap = t.add(memnew(TileMapLayer));
	Ref<PackedScene> scene = newScene();
	const Variant good[] = { playground, tilemap, scene, 3.5, int64_t(4) };
	const char *notGood[] = { "argument is not Playground", "argument is not TileMapLayer",
		"argument is not PackedScene", "argument is not Double", "argument is not Int" };
	// None of the five properties takes a Vector2, so one bad value serves them all.
	const Variant bad = Vector2(5, 6);

	for (size_t p = 0; p < propertyNames.size(); p++) {
		const char *property = propertyNames[p];
		const StringName setter(String("_mproxy_set_") + property);
		const StringName getter(String("_mproxy_get_") + property);
		// On the first call the property still has its default, for example 0.15 for `speed`, and
		// that is what must survive the refusal.
		const Variant before = spawner->get(property);

		Case::expectStderr(refusal(property, "no arguments"));
		// The result is nil after a refusal and after a success alike, so it tells nothing about
		// the outcome. The printed line and the stored value do.
		t.checkEqual(spawner->call(setter), Variant(), std::string(property) + ": the setter's result");
		t.checkEqual(spawner->get(property), before, std::string(property) + " after a call without arguments");

		// Only the first argument counts, whatever follows it.
		t.checkEqual(spawner->call(setter, good[p], bad), Variant(), std::string(property) + ": the setter's result");
		t.checkEqual(spawner->call(getter, bad, bad), good[p], std::string(property) + " read with arguments");

		// The same two values the other way round: a fitting second argument does not rescue a bad
		// first one. The value stored by the call above has to stay.
		Case::expectStderr(refusal(property, notGood[p]));
		spawner->call(setter, bad, good[p]);
		t.checkEqual(spawner->get(property), good[p], std::string(property) + " after a bad first argument");
	}
	memdelete(spawner);
	co_return;
}

Task workerSceneHoldsOneReferenceWhileStored(Case &t) {
	Spawner *spawner = memnew(Spawner);
	Ref<PackedScene> scene = newScene();
	// The count with only a local Ref holding the scene. It serves as the baseline for `other`
	// too, which is held in the same way.
	const int32_t alone = scene->get_reference_count();

	spawner->set("workerScene", scene);
	t.checkEqual(scene->get_reference_count(), alone + 1, "stored");
	// Storing the scene that is already stored must take and release evenly. One release too few
	// would leak it, one too many would free it early.
	spawner->set("workerScene", scene);
	t.checkEqual(scene->get_reference_count(), alone + 1, "stored again");

	Ref<PackedScene> other = newScene();
	// Replacing has to do both halves: release the first scene and take a reference on the second.
	spawner->set("workerScene", other);
	t.checkEqual(scene->get_reference_count(), alone, "the first, replaced");
	t.checkEqual(other->get_reference_count(), alone + 1, "the second, stored");

	spawner->set("workerScene", Variant());
	t.checkEqual(other->get_reference_count(), alone, "the second, cleared");
	t.checkEqual(spawner->get("workerScene"), Variant(), "workerScene, cleared");

	// A refused value leaves the stored scene's count alone.
	spawner->set("workerScene", scene);
	Case::expectStderr(refusal("workerScene", "argument is not PackedScene"));
	spawner->set("workerScene", 1.5);
	t.checkEqual(scene->get_reference_count(), alone + 1, "after a refused value");

	// The local Ref keeps the scene alive past the spawner, so its count can still be read
	// afterwards.
	memdelete(spawner);
	t.checkEqual(scene->get_reference_count(), alone, "once the spawner is freed");
	co_return;
}

Task storedSceneLivesExactlyAsLongAsTheSpawnerHoldsIt(Case &t) {
	Spawner *spawner = memnew(Spawner);
	// The local Ref ends with the lambda and only the id comes out, which leaves the spawner as
	// the scene's sole holder.
	const uint64_t sceneId = [&] {
		Ref<PackedScene> scene = newScene();
		spawner->set("workerScene", scene);
		return uint64_t(scene->get_instance_id());
	}();
	// A plain pointer found by id adds no reference, so looking does not prolong the scene's life.
	Object *held = ObjectDB::get_instance(sceneId);
	if (t.check(held != nullptr, "the scene lives while stored")) {
		// Both Variants here hold a reference of their own for a moment. Neither may outlast the
		// check, or the scene would survive the clearing below.
		t.checkEqual(spawner->get("workerScene"), Variant(held), "workerScene");
	}
	spawner->set("workerScene", Variant());
	// Looked up by id again, since `held` points to a freed object by now and must not be used.
	t.check(ObjectDB::get_instance(sceneId) == nullptr, "the scene is freed once cleared");
	memdelete(spawner);
	co_return;
}

// Unlike the scene, nodes are not reference counted, so the spawner cannot keep them alive. Here
// the nodes are freed after being stored, where the freed rows of the setter table are freed
// before. The properties must then read nil without anyone having cleared them.
Task nodeReferencesReadNoneOnceTheNodeIsFreed(Case &t) {
	Spawner *spawner = memnew(Spawner);
	Playground *playground = t.add(memnew(Playground));
	TileMapLayer *tilemap = t.add(memnew(TileMapLayer));
	spawner->set("playground", playground);
	spawner->set("tilemap", tilemap);
	memdelete(playground);
	memdelete(tilemap);
	t.checkEqual(spawner->get("playground"), Variant(), "playground");
	t.checkEqual(spawner->get("tilemap"), Variant(), "tilemap");
	memdelete(spawner);
	co_return;
}

const CaseEntry cases[] = {
	{ "the engine sees five properties and toto", &engineSeesFivePropertiesAndToto },
	{ "a new spawner reads its defaults", &newSpawnerReadsItsDefaults },
	{ "setters take only their own kind of value", &settersTakeOnlyTheirOwnKindOfValue },
	{ "setter argument counts", &setterArgumentCounts },
	{ "the worker scene holds one reference while stored", &workerSceneHoldsOneReferenceWhileStored },
	{ "the stored scene lives exactly as long as the spawner holds it",
			&storedSceneLivesExactlyAsLongAsTheSpawnerHoldsIt },
	{ "node references read none once the node is freed", &nodeReferencesReadNoneOnceTheNodeIsFreed },
};

} // namespace

// Has to run before the setter case creates either class, and after Playground is registered,
// since a class can be registered only once its parent is known.
void registerSpawnerSettingsClasses() {
	ClassDB::register_class<HomeField>();
	ClassDB::register_class<FarmLayer>();
}

// The span only points at `cases`, which stays valid because the array has static storage.
std::span<const CaseEntry> spawnerSettingsCases() {
	return cases;
}

} // namespace quillmoor::native
