// What the offline 2D world costs: one physics tick of many moving areas, and path planning.
#include <benchmark/benchmark.h>

#include <support/library.hpp>

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <offline/harness.hpp>

#include <offline/tile_painter.hpp>

#include <string>
#include <vector>

using namespace godot;

namespace {

// Areas of radius 12 spread over a field, each drifting by a fixed velocity and bouncing off
// the edges, so that overlaps keep beginning and ending.
struct DriftingAreas {
	static constexpr real_t FIELD = 1200;
	SceneTree *tree = offline::create_tree();
	std::vector<Area2D *> areas;
	std::vector<Vector2> velocities;

	explicit DriftingAreas(int p_count) {
		Ref<CircleShape2D> circle;
		circle.instantiate();
		circle->set_radius(12);
		uint32_t seed = 12345;
		auto next = [&seed]() {
			seed = seed * 1664525u + 1013904223u;
			return real_t(seed >> 8) / real_t(1 << 24);
		};
		for (int i = 0; i < p_count; i++) {
			Area2D *area = memnew(Area2D);
			// Named up front: finding a free default name costs a scan of the siblings each.
			area->set_name(String(("Area" + std::to_string(i)).c_str()));
			area->set_position(Vector2(next() * FIELD, next() * FIELD));
			CollisionShape2D *shape = memnew(CollisionShape2D);
			shape->set_shape(circle);
			area->add_child(shape);
			tree->get_root()->add_child(area);
			areas.push_back(area);
			velocities.push_back(Vector2(next() * 4 - 2, next() * 4 - 2));
		}
	}
	~DriftingAreas() { memdelete(tree); }

	void move() {
		for (size_t i = 0; i < areas.size(); i++) {
			Vector2 p = areas[i]->get_position() + velocities[i];
			if (p.x < 0 || p.x > FIELD) {
				velocities[i].x = -velocities[i].x;
			}
			if (p.y < 0 || p.y > FIELD) {
				velocities[i].y = -velocities[i].y;
			}
			areas[i]->set_position(p);
		}
	}
};

void BM_PhysicsTickWithMovingAreas(benchmark::State &state) {
	quillmoor::testing::loadedExtension();
	DriftingAreas world(int(state.range(0)));
	for (auto _ : state) {
		world.move();
		offline::physics_tick(world.tree);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PhysicsTickWithMovingAreas)->Arg(200)->Arg(2000);

// The demo's size of map: 24x16 cells of 32, a river with two fords and a few rocks.
struct Farm {
	SceneTree *tree = offline::create_tree();
	TileMapLayer *layer = memnew(TileMapLayer);
	std::vector<NavigationAgent2D *> agents;

	explicit Farm(int p_agents) {
		layer->set_tile_set(offline::make_default_tile_set(Vector2i(32, 32)));
		offline::paint_layer(layer, {
											"........................",
											"........................",
											"............#...........",
											".........##.#...........",
											"............#...........",
											"............#.....###...",
											"............#...........",
											"....###########.........",
											"............#...........",
											"............#...........",
											"........#...#...........",
											"........#...#######.....",
											"........#...............",
											"........#...............",
											"........................",
											"........................",
									});
		tree->get_root()->add_child(layer);
		for (int i = 0; i < p_agents; i++) {
			Node2D *walker = memnew(Node2D);
			walker->set_name(String(("Walker" + std::to_string(i)).c_str()));
			walker->set_position(layer->map_to_local(Vector2i(i % 4, 12 + i % 4)));
			NavigationAgent2D *agent = memnew(NavigationAgent2D);
			walker->add_child(agent);
			tree->get_root()->add_child(walker);
			agents.push_back(agent);
		}
	}
	~Farm() { memdelete(tree); }
};

// Each iteration gives every agent a new target across the river and plans its path.
void BM_PlanPathsOnTheFarm(benchmark::State &state) {
	quillmoor::testing::loadedExtension();
	Farm farm(int(state.range(0)));
	const Vector2 targets[2] = { farm.layer->map_to_local(Vector2i(22, 2)),
		farm.layer->map_to_local(Vector2i(20, 14)) };
	int round = 0;
	for (auto _ : state) {
		for (NavigationAgent2D *agent : farm.agents) {
			agent->set_target_position(targets[round & 1]);
			benchmark::DoNotOptimize(agent->get_next_path_position());
		}
		round++;
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlanPathsOnTheFarm)->Arg(1)->Arg(2000);

} // namespace
