// What a crowd of workers costs per physics tick: paths, steering, overlap reports and the
// neighbour lists, on a farm laid out like the demo's but larger.
#include <benchmark/benchmark.h>

#include <support/farm.hpp>
#include <support/library.hpp>

#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <offline/harness.hpp>

#include <string>
#include <vector>

using namespace godot;
using namespace quillmoor::testing;

namespace {

// Storage along the left edge, fields along the right, ground between.
std::vector<std::string> wideFarm(int p_width, int p_height) {
	std::vector<std::string> rows(size_t(p_height), std::string(size_t(p_width), '.'));
	for (int y = 1; y < p_height; y += 3) {
		rows[size_t(y)][0] = 'S';
		rows[size_t(y)][size_t(p_width - 1)] = 'F';
	}
	return rows;
}

struct Crowd {
	SceneTree *tree = offline::create_tree();

	explicit Crowd(int p_workers) {
		offline::seed_random(7);
		TileMapLayer *layer = farmLayer(wideFarm(64, 40));
		tree->get_root()->add_child(layer);
		for (int i = 0; i < p_workers; i++) {
			tree->get_root()->add_child(newWorker(layer, Vector2i(1 + i % 62, i / 62 % 40)));
		}
		for (int tick = 0; tick < 120; tick++) {
			offline::physics_tick(tree); // past the first plans and the first crowding
		}
	}
	~Crowd() { memdelete(tree); }
};

void BM_CrowdPhysicsTick(benchmark::State &state) {
	registerFarmTestClasses();
	Crowd crowd(int(state.range(0)));
	for (auto _ : state) {
		offline::physics_tick(crowd.tree);
	}
	state.SetItemsProcessed(state.iterations() * state.range(0));
	state.counters["workers"] = double(state.range(0));
}
BENCHMARK(BM_CrowdPhysicsTick)->Arg(20)->Arg(200)->Arg(2000)->Unit(benchmark::kMicrosecond);

} // namespace
