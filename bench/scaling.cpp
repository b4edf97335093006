// How one physics tick of the offline engine grows with the number of workers, on the demo's
// own farm (which fills up as N grows) and on a farm grown with N (crowding held about
// constant). Prints one row per size: the median ms per tick, the neighbours each worker has,
// and the scaling exponent from the size before (1 is linear).
//
// usage: quillmoor_scaling [--sizes 100,500,1000] [--ticks N] [--warmup N] [--demo DIR]
#include <support/farm.hpp>
#include <support/library.hpp>

#include <nodes/worker.hpp>

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/window.hpp>

#include <offline/scene_loader.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace godot;
using namespace quillmoor;
using namespace quillmoor::testing;

namespace {

struct Settings {
	std::vector<int> sizes { 100, 500, 1000, 2000, 5000, 10000 };
	int ticks = 30;
	int warmup = 1200; // 20 simulated seconds: a trip or so, for the crowds at storage and fields
	std::string demoDir = QUILLMOOR_DEMO_PROJECT_DIR;
};

struct Measure {
	double msPerTick = 0;
	double neighbours = 0;
};

// Workers spread over the walkable cells in a seeded order, as a running farm has them.
std::vector<Vector2i> spreadCells(TileMapLayer *p_layer, int p_count) {
	TypedArray<Vector2i> used = p_layer->get_used_cells();
	std::vector<Vector2i> cells;
	for (int64_t i = 0; i < used.size(); i++) {
		cells.push_back(used[i]);
	}
	std::mt19937 random(20261222);
	std::vector<Vector2i> chosen;
	for (int i = 0; i < p_count; i++) {
		chosen.push_back(cells[random() % cells.size()]);
	}
	return chosen;
}

Measure measure(SceneTree *p_tree, const std::vector<Worker *> &p_workers, const Settings &p_settings) {
	for (int tick = 0; tick < p_settings.warmup; tick++) {
		offline::physics_tick(p_tree);
	}
	std::vector<double> times;
	for (int tick = 0; tick < p_settings.ticks; tick++) {
		const auto start = std::chrono::steady_clock::now();
		offline::physics_tick(p_tree);
		times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
	}
	std::sort(times.begin(), times.end());
	Measure result;
	result.msPerTick = times[times.size() / 2];
	double neighbours = 0;
	for (const Worker *worker : p_workers) {
		neighbours += double(worker->getNearbyUnits().size());
	}
	result.neighbours = neighbours / double(p_workers.size());
	return result;
}

// The shipped main.tscn without its spawner, and N workers from worker.tscn on its map.
Measure demoFarm(int p_workers, const Settings &p_settings) {
	offline::SceneLoadResult loaded = offline::load_scene("res://main.tscn", p_settings.demoDir);
	if (!loaded.ok()) {
		std::fprintf(stderr, "%s\n", loaded.error.c_str());
		std::exit(1);
	}
	Node *scene = loaded.scene->instantiate();
	Node *spawner = scene->get_node_or_null(NodePath("Spawner"));
	Ref<PackedScene> workerScene = spawner->get("workerScene");
	memdelete(spawner);
	TileMapLayer *layer = Object::cast_to<TileMapLayer>(scene->get_node_or_null(NodePath("TileMapLayer")));
	SceneTree *tree = offline::create_tree();
	tree->get_root()->add_child(scene);
	std::vector<Worker *> workers;
	for (const Vector2i &cell : spreadCells(layer, p_workers)) {
		Worker *worker = Object::cast_to<Worker>(workerScene->instantiate());
		worker->set_position(layer->map_to_local(cell));
		worker->tilemap = layer;
		scene->add_child(worker);
		workers.push_back(worker);
	}
	Measure result = measure(tree, workers, p_settings);
	memdelete(tree);
	return result;
}

// A farm whose area grows with N, 1.28 cells a worker, with a storage and a field cell in every
// 8 x 8 block: the walks, the crowds at storage and fields and so the neighbours stay alike.
Measure grownFarm(int p_workers, const Settings &p_settings) {
	const int height = std::max(8, int(std::lround(std::sqrt(p_workers * 1.28 / 1.6))));
	const int width = std::max(8, int(std::lround(height * 1.6)));
	std::vector<std::string> rows(size_t(height), std::string(size_t(width), '.'));
	for (int y = 0; y < height; y++) {
		for (int x = 0; x < width; x++) {
			if (x % 8 == 1 && y % 8 == 1) {
				rows[size_t(y)][size_t(x)] = 'S';
			} else if (x % 8 == 5 && y % 8 == 5) {
				rows[size_t(y)][size_t(x)] = 'F';
			}
		}
	}
	SceneTree *tree = offline::create_tree();
	TileMapLayer *layer = farmLayer(rows);
	tree->get_root()->add_child(layer);
	std::vector<Worker *> workers;
	for (const Vector2i &cell : spreadCells(layer, p_workers)) {
		Worker *worker = newWorker(layer, cell);
		tree->get_root()->add_child(worker);
		workers.push_back(worker);
	}
	Measure result = measure(tree, workers, p_settings);
	memdelete(tree);
	return result;
}

bool parse(int p_argc, char **p_argv, Settings &r_settings) {
	for (int i = 1; i + 1 < p_argc; i += 2) {
		const std::string flag = p_argv[i], value = p_argv[i + 1];
		if (flag == "--sizes") {
			r_settings.sizes.clear();
			std::stringstream list(value);
			for (std::string size; std::getline(list, size, ',');) {
				r_settings.sizes.push_back(std::atoi(size.c_str()));
			}
		} else if (flag == "--ticks") {
			r_settings.ticks = std::max(1, std::atoi(value.c_str()));
		} else if (flag == "--warmup") {
			r_settings.warmup = std::max(0, std::atoi(value.c_str()));
		} else if (flag == "--demo") {
			r_settings.demoDir = value;
		} else {
			return false;
		}
	}
	return p_argc % 2 == 1;
}

} // namespace

int main(int p_argc, char **p_argv) {
	Settings settings;
	if (!parse(p_argc, p_argv, settings)) {
		std::fprintf(stderr, "usage: quillmoor_scaling [--sizes 100,500,...] [--ticks N] [--warmup N] [--demo DIR]\n");
		return 2;
	}
	registerFarmTestClasses();
	offline::Capture quiet; // the spawner's and workers' prints stay out of the table
	const std::pair<const char *, std::function<Measure(int, const Settings &)>> farms[] = {
		{ "demo farm", demoFarm },
		{ "farm grown with N", grownFarm },
	};
	std::printf("| farm | workers | ms per tick | ticks per s | neighbours per worker | exponent |\n");
	std::printf("|---|---|---|---|---|---|\n");
	for (const auto &[name, run] : farms) {
		Measure previous;
		int previousSize = 0;
		for (int size : settings.sizes) {
			offline::seed_random(7);
			const Measure now = run(size, settings);
			char exponent[32] = "";
			if (previousSize > 0 && previous.msPerTick > 0) {
				std::snprintf(exponent, sizeof(exponent), "%.2f",
						std::log(now.msPerTick / previous.msPerTick) / std::log(double(size) / previousSize));
			}
			std::printf("| %s | %d | %.3f | %.0f | %.1f | %s |\n", name, size, now.msPerTick, 1000.0 / now.msPerTick,
					now.neighbours, exponent);
			std::fflush(stdout);
			previous = now;
			previousSize = size;
		}
	}
	return 0;
}
