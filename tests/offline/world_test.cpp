// The offline engine's 2D world: area overlap reports, tile map data and grid navigation.
#include <support/fixtures.hpp>

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>
#include <godot_cpp/variant/callable_method_pointer.hpp>

#include <offline/navigation.hpp>
#include <offline/text.hpp>
#include <offline/tile_painter.hpp>

#include <functional>
#include <limits>
#include <string>
#include <vector>

using namespace godot;

namespace {

// Sets a property and tells whether the value was taken, as a scene load does.
struct SceneSetter {
	static bool set(Object *p_object, const char *p_name, const Variant &p_value) {
		return offline::set_accepted(p_object, StringName(p_name), p_value);
	}
};

// Writes "A+B" when area A reports B entering and "A-B" when it reports B leaving.
class Watcher : public Object {
public:
	Area2D *area = nullptr;
	std::vector<std::string> *log = nullptr;
	std::function<void(Area2D *)> on_entered;

	void entered(Area2D *p_other) {
		log->push_back(name(area) + "+" + name(p_other));
		if (on_entered) {
			on_entered(p_other);
		}
	}
	void exited(Area2D *p_other) {
		// The leaving area must still be whole, parent included, when it is reported.
		log->push_back(name(area) + "-" + name(p_other) + (p_other->get_parent() ? "" : " (orphaned)"));
	}
	static std::string name(Area2D *p_area) { return offline::std_string(p_area->get_name()); }
};

class AreaOverlaps : public quillmoor::testing::SceneTest {
protected:
	void TearDown() override {
		SceneTest::TearDown();
		for (Watcher *watcher : watchers) {
			memdelete(watcher);
		}
	}

	Area2D *addArea(
			const char *p_name, Vector2 p_position, double p_radius = 10, uint32_t p_layer = 1, uint32_t p_mask = 1) {
		Area2D *area = memnew(Area2D);
		area->set_name(p_name);
		area->set_position(p_position);
		area->set_collision_layer(p_layer);
		area->set_collision_mask(p_mask);
		addShape(area, p_radius, Vector2());
		addToRoot(area);
		watch(area);
		return area;
	}

	static void addShape(Node *p_owner, double p_radius, Vector2 p_offset) {
		Ref<CircleShape2D> circle;
		circle.instantiate();
		circle->set_radius(p_radius);
		CollisionShape2D *shape = memnew(CollisionShape2D);
		shape->set_shape(circle);
		shape->set_position(p_offset);
		p_owner->add_child(shape);
	}

	Watcher *watch(Area2D *p_area) {
		Watcher *watcher = memnew(Watcher);
		watcher->area = p_area;
		watcher->log = &log;
		p_area->connect("area_entered", callable_mp(watcher, &Watcher::entered));
		p_area->connect("area_exited", callable_mp(watcher, &Watcher::exited));
		watchers.push_back(watcher);
		return watcher;
	}

	// The reports of the next physics tick.
	std::vector<std::string> tick() {
		log.clear();
		offline::physics_tick(tree);
		return log;
	}

	std::vector<std::string> log;
	std::vector<Watcher *> watchers;
};

using Log = std::vector<std::string>;

TEST_F(AreaOverlaps, EachOverlapIsReportedOnceWhenItBeginsAndOnceWhenItEnds) {
	Area2D *a = addArea("A", Vector2(0, 0));
	// A second shape of A overlapping its first: an area never reports itself.
	addShape(a, 10, Vector2(5, 0));
	Area2D *b = addArea("B", Vector2(40, 0));
	EXPECT_EQ(tick(), Log {});

	b->set_position(Vector2(24, 0)); // touches A's second shape only
	EXPECT_EQ(tick(), (Log { "A+B", "B+A" }));
	EXPECT_EQ(tick(), Log {});
	b->set_position(Vector2(10, 0)); // now both shapes: still one overlap
	EXPECT_EQ(tick(), Log {});
	ASSERT_EQ(a->get_overlapping_areas().size(), 1);
	EXPECT_EQ(Object::cast_to<Area2D>(static_cast<Object *>(a->get_overlapping_areas()[0])), b);
	EXPECT_TRUE(b->has_overlapping_areas());

	b->set_position(Vector2(100, 0));
	EXPECT_EQ(tick(), (Log { "A-B", "B-A" }));
	EXPECT_EQ(tick(), Log {});
	EXPECT_FALSE(a->has_overlapping_areas());
}

TEST_F(AreaOverlaps, AnAreaDetectsOnlyTheLayersInItsMask) {
	struct Case {
		uint32_t a_layer, a_mask, b_layer, b_mask;
		Log reports;
	};
	const Case cases[] = {
		{ 1, 2, 2, 0, { "A+B" } },
		{ 4, 0, 1, 4, { "B+A" } },
		{ 1, 1, 2, 2, {} },
		{ 3, 6, 6, 1, { "A+B", "B+A" } },
	};
	for (const Case &c : cases) {
		Area2D *a = addArea("A", Vector2(0, 0), 10, c.a_layer, c.a_mask);
		Area2D *b = addArea("B", Vector2(5, 5), 10, c.b_layer, c.b_mask);
		EXPECT_EQ(tick(), c.reports) << c.a_layer << "/" << c.a_mask << " vs " << c.b_layer << "/" << c.b_mask;
		memdelete(a);
		memdelete(b);
	}
}

TEST_F(AreaOverlaps, AnAreaLeavingTheTreeEndsItsOverlapsAtOnce) {
	Area2D *a = addArea("A", Vector2(0, 0));
	Area2D *b = addArea("B", Vector2(5, 0));
	addArea("C", Vector2(0, 5), 10, 1, 0); // detected, but detects nothing
	EXPECT_EQ(tick(), (Log { "A+B", "A+C", "B+A", "B+C" }));

	// Those that detected it first, then its own.
	log.clear();
	tree->get_root()->remove_child(b);
	EXPECT_EQ(log, (Log { "A-B", "B-A", "B-C" }));
	EXPECT_EQ(tick(), Log {});
	tree->get_root()->add_child(b);
	EXPECT_EQ(tick(), (Log { "A+B", "B+A", "B+C" }));

	log.clear();
	memdelete(a);
	EXPECT_EQ(log, (Log { "B-A", "A-B", "A-C" }));
	EXPECT_EQ(tick(), Log {});
	EXPECT_EQ(b->get_overlapping_areas().size(), 1) << "C only";
}

TEST_F(AreaOverlaps, AHandlerMayFreeAnAreaThatStillHasReportsPending) {
	Area2D *a = addArea("A", Vector2(0, 0));
	Area2D *b = addArea("B", Vector2(20, 0));
	Area2D *c = addArea("C", Vector2(10, 5));
	Node2D *holder = memnew(Node2D);
	addToRoot(holder);
	watchers[0]->on_entered = [&](Area2D *) {
		if (c) {
			Area2D *doomed = c;
			c = nullptr;
			memdelete(doomed);
			b->reparent(holder);
		}
	};
	b->set_position(Vector2(15, 0));
	// C goes before anything was told of it. B leaves the tree and comes back: A, told of B
	// already, hears it go; B's own report, still due, stands; A finds B again next tick.
	EXPECT_EQ(tick(), (Log { "A+B", "A-B", "B+A" }));
	EXPECT_EQ(tick(), Log { "A+B" });
	EXPECT_EQ(tick(), Log {});
	EXPECT_EQ(a->get_overlapping_areas().size(), 1);
}

// tile_map_data: u16 format version, then per cell x, y (i16), source, atlas x, atlas y,
// alternative (u16), little-endian.
PackedByteArray tileData(uint16_t p_version, const std::vector<std::vector<int>> &p_cells) {
	PackedByteArray bytes;
	auto put = [&bytes](int p_value) {
		bytes.push_back(uint8_t(p_value & 0xff));
		bytes.push_back(uint8_t((p_value >> 8) & 0xff));
	};
	put(p_version);
	for (const std::vector<int> &cell : p_cells) {
		for (int value : cell) {
			put(value);
		}
	}
	return bytes;
}

class TileMaps : public quillmoor::testing::SceneTest {
protected:
	TileMapLayer *layer = memnew(TileMapLayer);
	void TearDown() override {
		memdelete(layer);
		SceneTest::TearDown();
	}
};

TEST_F(TileMaps, TileMapDataDecodesCellsAndRejectsMalformedData) {
	const PackedByteArray valid = tileData(0, { { 2, 1, 0, 3, 1, 0 }, { -1, -2, 1, 0, 0, 2 } });
	ASSERT_TRUE(SceneSetter::set(layer, "tile_map_data", valid));
	EXPECT_EQ(layer->get_cell_source_id(Vector2i(2, 1)), 0);
	EXPECT_EQ(layer->get_cell_atlas_coords(Vector2i(2, 1)), Vector2i(3, 1));
	EXPECT_EQ(layer->get_cell_source_id(Vector2i(-1, -2)), 1);
	EXPECT_EQ(layer->get_cell_alternative_tile(Vector2i(-1, -2)), 2);
	EXPECT_EQ(layer->get_used_cells().size(), 2);
	EXPECT_EQ(PackedByteArray(layer->get("tile_map_data")),
			tileData(0, { { -1, -2, 1, 0, 0, 2 }, { 2, 1, 0, 3, 1, 0 } }));

	PackedByteArray truncated = tileData(0, { { 5, 5, 0, 0, 0, 0 } });
	truncated.resize(truncated.size() - 1);
	const Variant malformed[] = { truncated, tileData(1, { { 5, 5, 0, 0, 0, 0 } }), PackedByteArray(),
		PackedInt32Array { 0 } };
	for (const Variant &data : malformed) {
		EXPECT_FALSE(SceneSetter::set(layer, "tile_map_data", data)) << quillmoor::testing::text(data);
		EXPECT_EQ(layer->get_used_cells().size(), 2) << "the cells are kept";
	}
}

TEST_F(TileMaps, UsedCellsByIdMatchEveryGivenPartInRowOrder) {
	layer->set_cell(Vector2i(3, 2), 0, Vector2i(3, 1));
	layer->set_cell(Vector2i(0, 2), 0, Vector2i(3, 1), 1);
	layer->set_cell(Vector2i(5, 0), 0, Vector2i(3, 2));
	layer->set_cell(Vector2i(1, 1), 1, Vector2i(3, 1));
	layer->set_cell(Vector2i(9, 9), 0, Vector2i(0, 0));
	layer->erase_cell(Vector2i(9, 9));
	struct Case {
		int32_t source;
		Vector2i atlas;
		int32_t alternative;
		std::vector<Vector2i> cells;
	};
	const Case cases[] = {
		{ -1, Vector2i(-1, -1), -1, { Vector2i(5, 0), Vector2i(1, 1), Vector2i(0, 2), Vector2i(3, 2) } },
		{ -1, Vector2i(3, 1), -1, { Vector2i(1, 1), Vector2i(0, 2), Vector2i(3, 2) } },
		{ 0, Vector2i(3, 1), -1, { Vector2i(0, 2), Vector2i(3, 2) } },
		{ -1, Vector2i(3, 1), 0, { Vector2i(1, 1), Vector2i(3, 2) } },
		{ -1, Vector2i(3, 2), -1, { Vector2i(5, 0) } },
		{ 2, Vector2i(-1, -1), -1, {} },
	};
	for (const Case &c : cases) {
		TypedArray<Vector2i> used = layer->get_used_cells_by_id(c.source, c.atlas, c.alternative);
		std::vector<Vector2i> cells;
		for (int64_t i = 0; i < used.size(); i++) {
			cells.push_back(used[i]);
		}
		EXPECT_EQ(cells, c.cells) << c.source << " " << c.atlas.x << ":" << c.atlas.y << "/" << c.alternative;
	}
}

// The cells of an atlas tile are looked up at every arrival: whatever changes the cells shows
// in the next lookup.
TEST_F(TileMaps, UsedCellsByIdFollowEveryChangeOfTheCells) {
	auto storage = [this]() {
		TypedArray<Vector2i> used = layer->get_used_cells_by_id(-1, Vector2i(3, 1), -1);
		std::vector<Vector2i> cells;
		for (int64_t i = 0; i < used.size(); i++) {
			cells.push_back(used[i]);
		}
		return cells;
	};
	layer->set_cell(Vector2i(4, 0), 0, Vector2i(3, 1));
	EXPECT_EQ(storage(), std::vector<Vector2i> { Vector2i(4, 0) });
	layer->set_cell(Vector2i(2, 0), 0, Vector2i(3, 1));
	EXPECT_EQ(storage(), (std::vector<Vector2i> { Vector2i(2, 0), Vector2i(4, 0) }));
	layer->set_cell(Vector2i(4, 0), 0, Vector2i(3, 2)); // painted over
	EXPECT_EQ(storage(), std::vector<Vector2i> { Vector2i(2, 0) });
	layer->erase_cell(Vector2i(2, 0));
	EXPECT_TRUE(storage().empty());
	EXPECT_TRUE(SceneSetter::set(layer, "tile_map_data", tileData(0, { { 7, 1, 0, 3, 1, 0 } })));
	EXPECT_EQ(storage(), std::vector<Vector2i> { Vector2i(7, 1) });
	layer->clear();
	EXPECT_TRUE(storage().empty());
}

TEST_F(TileMaps, CellsMapToTheirCentresAndBack) {
	EXPECT_EQ(layer->map_to_local(Vector2i(2, 1)), Vector2(40, 24)) << "16x16 without a tile set";
	layer->set_tile_set(offline::make_default_tile_set(Vector2i(32, 32)));
	EXPECT_EQ(layer->map_to_local(Vector2i(0, 0)), Vector2(16, 16));
	EXPECT_EQ(layer->map_to_local(Vector2i(-1, 3)), Vector2(-16, 112));
	for (Vector2i cell : { Vector2i(0, 0), Vector2i(-1, 3), Vector2i(23, 15) }) {
		EXPECT_EQ(layer->local_to_map(layer->map_to_local(cell)), cell);
	}
	EXPECT_EQ(layer->local_to_map(Vector2(31.9f, -0.1f)), Vector2i(0, -1));
}

TEST(WorldProperties, SceneValuesOfTheRightTypeAreTakenOthersRefused) {
	quillmoor::testing::loadedExtension();
	Ref<TileSetAtlasSource> source;
	source.instantiate();
	Ref<NavigationPolygon> polygon;
	polygon.instantiate();
	Ref<CircleShape2D> circle;
	circle.instantiate();
	Ref<TileSet> tile_set;
	tile_set.instantiate();
	NavigationAgent2D *agent = memnew(NavigationAgent2D);
	CollisionShape2D *shape = memnew(CollisionShape2D);
	const PackedVector2Array square { Vector2(-16, -16), Vector2(16, -16), Vector2(16, 16), Vector2(-16, 16) };
	Array onePolygon;
	onePolygon.push_back(PackedInt32Array { 0, 1, 2, 3 });
	struct Case {
		Object *object;
		const char *name;
		Variant value;
		bool taken;
	};
	const Case cases[] = {
		{ source.ptr(), "texture_region_size", Vector2i(32, 32), true },
		{ source.ptr(), "texture_region_size", Vector2(32, 32), false },
		{ source.ptr(), "0:0/0", 0, true },
		{ source.ptr(), "0:0/0/navigation_layer_0/polygon", polygon, true },
		{ source.ptr(), "2:0/0/navigation_layer_0/polygon", circle, false },
		{ source.ptr(), "1:0/0", 0, true },
		{ source.ptr(), "1:0/0/physics_layer_0/polygon_0/points", square, true },
		{ source.ptr(), "1:0/0/physics_layer_0/polygon_0/points", polygon, false },
		{ source.ptr(), "1:0/0/modulate", 3, true },
		{ source.ptr(), "1:0/0", "zero", false },
		{ polygon.ptr(), "vertices", square, true },
		{ polygon.ptr(), "polygons", Array(), true },
		{ polygon.ptr(), "polygons", PackedInt32Array { 0, 1, 2 }, false },
		{ polygon.ptr(), "polygons", onePolygon, true },
		{ tile_set.ptr(), "tile_size", Vector2i(32, 32), true },
		{ tile_set.ptr(), "sources/0", source, true },
		{ tile_set.ptr(), "sources/1", polygon, false },
		{ tile_set.ptr(), "physics_layer_0/collision_layer", 1, true },
		{ tile_set.ptr(), "navigation_layer_0/layers", 1, true },
		{ circle.ptr(), "radius", 8.0, true },
		{ circle.ptr(), "radius", 12, true },
		{ circle.ptr(), "radius", "12", false },
		{ shape, "shape", circle, true },
		{ shape, "shape", polygon, false },
		{ shape, "shape", Variant(), true },
		{ agent, "path_desired_distance", 8, true },
		{ agent, "target_desired_distance", 8.0, true },
		{ agent, "target_desired_distance", Vector2(), false },
	};
	for (const Case &c : cases) {
		EXPECT_EQ(SceneSetter::set(c.object, c.name, c.value), c.taken)
				<< offline::std_string(c.object->get_class()) << "." << c.name;
	}
	EXPECT_TRUE(offline::is_walkable_tile(source.ptr(), Vector2i(0, 0), 0));
	EXPECT_FALSE(offline::is_walkable_tile(source.ptr(), Vector2i(1, 0), 0));
	EXPECT_TRUE(offline::is_solid_tile(source.ptr(), Vector2i(1, 0), 0));
	EXPECT_EQ(Ref<TileSetSource>(tile_set->get_source(0)), Ref<TileSetSource>(source));
	EXPECT_EQ(circle->get_radius(), 12.0);
	EXPECT_EQ(agent->get_path_desired_distance(), 8.0);
	memdelete(agent);
	memdelete(shape);
}

// A walker: a Node2D with an agent, on a 16x16 map painted from rows.
class Navigation : public quillmoor::testing::SceneTest {
protected:
	void paint(const std::vector<std::string> &p_rows) {
		layer = memnew(TileMapLayer);
		layer->set_tile_set(offline::make_default_tile_set());
		offline::paint_layer(layer, p_rows);
		addToRoot(layer);
		walker = memnew(Node2D);
		agent = memnew(NavigationAgent2D);
		walker->add_child(agent);
		addToRoot(walker);
	}

	Vector2 centre(int p_x, int p_y) const { return layer->map_to_local(Vector2i(p_x, p_y)); }

	// Moves the walker to each next path position in turn, as a worker does; the points it went to.
	std::vector<Vector2> walk(int p_max_steps = 100) {
		std::vector<Vector2> visited;
		for (int step = 0; step < p_max_steps && !agent->is_navigation_finished(); step++) {
			Vector2 next = agent->get_next_path_position();
			walker->set_global_position(next);
			visited.push_back(next);
		}
		return visited;
	}

	TileMapLayer *layer = nullptr;
	Node2D *walker = nullptr;
	NavigationAgent2D *agent = nullptr;
};

TEST_F(Navigation, APathGoesAroundAWallToTheTarget) {
	paint({
			".....",
			".###.",
			"...#.",
	});
	walker->set_position(centre(0, 2));
	EXPECT_TRUE(agent->is_navigation_finished()) << "no target yet";
	EXPECT_TRUE(agent->is_target_reachable());
	agent->set_path_desired_distance(1);
	agent->set_target_desired_distance(1);
	const Vector2 target = centre(4, 2) + Vector2(3, 2);
	agent->set_target_position(target);
	EXPECT_FALSE(agent->is_navigation_finished());
	EXPECT_TRUE(agent->is_target_reachable());
	// No diagonal step cuts the corner of a wall.
	const std::vector<Vector2> around { centre(0, 1), centre(0, 0), centre(1, 0), centre(2, 0), centre(3, 0),
		centre(4, 0), centre(4, 1), target };
	EXPECT_EQ(offline::planned_path(agent), around);
	EXPECT_EQ(walk(), around);
	EXPECT_TRUE(agent->is_navigation_finished());
	EXPECT_TRUE(agent->is_target_reached());
	EXPECT_EQ(agent->get_next_path_position(), walker->get_global_position()) << "done: stays put";
}

TEST_F(Navigation, AWalledOffTargetEndsAtTheClosestReachableCell) {
	paint({
			"...#..",
			"...#..",
	});
	walker->set_position(centre(0, 0));
	agent->set_target_position(centre(5, 1));
	EXPECT_FALSE(agent->is_target_reachable());
	EXPECT_EQ(agent->get_final_position(), centre(2, 1));
	EXPECT_FALSE(walk().empty());
	EXPECT_TRUE(agent->is_navigation_finished());
	EXPECT_FALSE(agent->is_target_reached());

	// Off the map, and the walker off it too: it joins at the nearest cell.
	walker->set_position(Vector2(-40, 8));
	agent->set_target_position(Vector2(8, 200));
	EXPECT_FALSE(agent->is_target_reachable());
	EXPECT_EQ(offline::planned_path(agent), std::vector<Vector2> { centre(0, 1) });
}

TEST_F(Navigation, NextPositionSkipsPointsWithinReachAndFinishesNearTheEnd) {
	paint({ "........" });
	walker->set_position(Vector2(8, 8));
	agent->set_target_position(centre(7, 0)); // points at x = 24, 40, ... 120
	// Within the default reach of 20, points are passed: 24 at once, then 40 and 56 together.
	EXPECT_EQ(agent->get_next_path_position(), Vector2(40, 8));
	walker->set_position(Vector2(37, 8));
	EXPECT_EQ(agent->get_next_path_position(), Vector2(72, 8));
	walker->set_position(Vector2(70, 8));
	EXPECT_EQ(agent->get_next_path_position(), Vector2(104, 8));
	EXPECT_FALSE(agent->is_navigation_finished());
	walker->set_position(Vector2(100, 8));
	EXPECT_EQ(agent->get_next_path_position(), Vector2(100, 8)) << "the last point is within reach: done";
	EXPECT_TRUE(agent->is_navigation_finished());
	EXPECT_FALSE(agent->is_target_reached());
	walker->set_position(Vector2(8, 8));
	EXPECT_TRUE(agent->is_navigation_finished()) << "stays finished until a new target";

	// With a short reach, coming within the target distance finishes too.
	agent->set_path_desired_distance(1);
	agent->set_target_position(Vector2(40, 8));
	EXPECT_FALSE(agent->is_navigation_finished());
	walker->set_position(Vector2(32, 8));
	EXPECT_TRUE(agent->is_navigation_finished());
	EXPECT_TRUE(agent->is_target_reached());
	EXPECT_DOUBLE_EQ(agent->distance_to_target(), 8.0);
}

TEST_F(Navigation, ChangedCellsReplanTheNextTarget) {
	paint({ "...", "...", "..." });
	walker->set_position(centre(0, 0));
	agent->set_target_position(centre(2, 2));
	EXPECT_EQ(offline::planned_path(agent), (std::vector<Vector2> { centre(1, 1), centre(2, 2) }));
	layer->set_cell(Vector2i(1, 1), 0, offline::SOLID_TILE);
	EXPECT_EQ(offline::planned_path(agent).size(), 2u) << "planned once per target";
	agent->set_target_position(centre(2, 2));
	EXPECT_EQ(offline::planned_path(agent).size(), 4u);
	layer->clear();
	agent->set_target_position(centre(2, 2));
	EXPECT_TRUE(offline::planned_path(agent).empty());
	EXPECT_FALSE(agent->is_target_reachable());
	EXPECT_FALSE(agent->is_navigation_finished()) << "an empty path never finishes";
}

// Godot's navigation map joins polygons whose edges meet: a tile's polygon counts only where it
// covers its cell, so a tile set whose cells are resized under its polygons has no map (the
// engine lane's "tile size 0" scene: the size refused, cells of 16 px under 32 px polygons).
TEST_F(Navigation, PolygonsThatDoNotCoverTheirCellsMakeNoMap) {
	paint({ "..." });
	const Ref<TileSet> tile_set = layer->get_tile_set();
	const Vector2i size = tile_set->get_tile_size();
	walker->set_position(centre(0, 0));
	for (const Vector2i &other : { Vector2i(size.x / 2, size.y / 2), Vector2i(size.x * 2, size.y * 2) }) {
		tile_set->set_tile_size(other);
		agent->set_target_position(Vector2(real_t(other.x) * 2.5f, real_t(other.y) / 2));
		EXPECT_TRUE(offline::planned_path(agent).empty()) << other.x << " px";
	}
	tile_set->set_tile_size(size);
	agent->set_target_position(centre(2, 0));
	EXPECT_EQ(offline::planned_path(agent), (std::vector<Vector2> { centre(1, 0), centre(2, 0) }));
}

// Godot 4.3's agent on an empty path, as the engine lane sees it: never finished, never at its
// target even standing on it, its next position where it stands, its final one the origin.
// A worker that counted a finished path as an arrival would deliver on every tick here.
TEST_F(Navigation, AnEmptyPathNeverFinishes) {
	paint({ "###" });
	const Vector2 stand = centre(1, 0);
	walker->set_position(stand);
	for (const Vector2 &target : { centre(2, 0), stand }) {
		agent->set_target_position(target);
		for (int query = 0; query < 3; query++) {
			EXPECT_FALSE(agent->is_navigation_finished());
			EXPECT_EQ(agent->get_next_path_position(), stand);
			EXPECT_FALSE(agent->is_target_reachable());
			EXPECT_FALSE(agent->is_target_reached());
			EXPECT_EQ(agent->get_final_position(), Vector2());
		}
	}
}

// A position that is not finite lies nowhere: it finds no path and plans nothing. A far but
// finite one joins the map at its nearest cell. Neither may index outside the map.
TEST_F(Navigation, PositionsThatAreNotFiniteFindNoPathAndFarOnesTheNearestCell) {
	paint({ "..." });
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	struct Case {
		const char *what;
		Vector2 from;
		Vector2 to;
	};
	const Case nowhere[] = {
		{ "walker at NaN", Vector2(nan, nan), centre(2, 0) },
		{ "walker at infinity", Vector2(inf, -inf), centre(2, 0) },
		{ "target at NaN", centre(0, 0), Vector2(8, nan) },
		{ "target at infinity", centre(0, 0), Vector2(-inf, 8) },
	};
	for (const Case &c : nowhere) {
		SCOPED_TRACE(c.what);
		walker->set_position(c.from);
		agent->set_target_position(c.to);
		EXPECT_TRUE(offline::planned_path(agent).empty());
		EXPECT_FALSE(agent->is_navigation_finished());
		EXPECT_FALSE(agent->is_target_reachable());
		EXPECT_FALSE(agent->is_target_reached());
	}
	const Case far[] = {
		{ "walker far away", Vector2(1e30f, 1e30f), centre(2, 0) },
		{ "walker at the float limit", Vector2(-3e38f, 3e38f), centre(2, 0) },
	};
	for (const Case &c : far) {
		SCOPED_TRACE(c.what);
		walker->set_position(c.from);
		agent->set_target_position(c.to);
		EXPECT_EQ(offline::planned_path(agent), (std::vector<Vector2> { centre(1, 0), centre(2, 0) }));
	}
	walker->set_position(centre(0, 0));
	agent->set_target_position(Vector2(1e30f, 8));
	EXPECT_FALSE(offline::planned_path(agent).empty()) << "a far target: towards a reachable cell";
	EXPECT_FALSE(agent->is_target_reachable());
}

TEST_F(Navigation, ALayerBeyondTheCellRangeLeavesTheMapAsItWas) {
	paint({ "..." });
	for (const Vector2 at :
			{ Vector2(1e30f, 1e30f), Vector2(-3e38f, 0), Vector2(std::numeric_limits<real_t>::quiet_NaN(), 0) }) {
		TileMapLayer *far = memnew(TileMapLayer);
		far->set_tile_set(offline::make_default_tile_set());
		offline::paint_layer(far, { ".." });
		far->set_position(at);
		addToRoot(far);
	}
	walker->set_position(centre(0, 0));
	agent->set_target_position(centre(2, 0));
	EXPECT_EQ(offline::planned_path(agent), (std::vector<Vector2> { centre(1, 0), centre(2, 0) }));
}

// The map holds the cells in use, not the box around them: four corners of the scene format's
// coordinate range, and cells at the ends of the engine's, cost a few cells each.
TEST_F(Navigation, CellsFarApartCostOnlyWhatTheyUse) {
	paint({});
	const int32_t most = std::numeric_limits<int32_t>::max(), least = std::numeric_limits<int32_t>::min();
	const Vector2i cells[] = { Vector2i(-32768, -32768), Vector2i(32767, 32767), Vector2i(-32768, 32767),
		Vector2i(32767, -32768), Vector2i(-32767, -32768), Vector2i(most, 0), Vector2i(least, 0), Vector2i(0, most) };
	for (const Vector2i &cell : cells) {
		layer->set_cell(cell, 0, offline::WALKABLE_TILE);
	}
	walker->set_position(centre(-32768, -32768));
	agent->set_target_position(centre(-32767, -32768));
	EXPECT_EQ(offline::planned_path(agent), std::vector<Vector2> { centre(-32767, -32768) });
	agent->set_target_position(centre(32767, 32767));
	EXPECT_FALSE(agent->is_target_reachable()) << "no road between the corners";
	EXPECT_EQ(agent->get_final_position(), centre(-32767, -32768));
}

// Areas that are nowhere, or far beyond the others, overlap nothing and cost the grid nothing.
TEST_F(AreaOverlaps, AreasAtPositionsThatAreNotFiniteOrFarApartOverlapNothing) {
	const real_t inf = std::numeric_limits<real_t>::infinity();
	const real_t nan = std::numeric_limits<real_t>::quiet_NaN();
	addArea("A", Vector2(0, 0));
	addArea("B", Vector2(5, 0));
	addArea("Nan", Vector2(nan, 0));
	addArea("Inf", Vector2(inf, inf));
	addArea("Far", Vector2(3e38f, -3e38f));
	addArea("Wide", Vector2(-3e38f, 3e38f), 1e30);
	addArea("Endless", Vector2(100, 100), inf);
	EXPECT_EQ(tick(), (Log { "A+B", "B+A" }));
	EXPECT_EQ(tick(), Log {});
}

} // namespace
