// What the scoreboard costs per frame and per delivery, and what a property set costs.
#include <benchmark/benchmark.h>

#include <support/library.hpp>

#include <nodes/playground.hpp>

#include <godot_cpp/classes/canvas_layer.hpp>
#include <godot_cpp/classes/label.hpp>
#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>

#include <offline/harness.hpp>

using namespace godot;
using quillmoor::testing::instantiate;

namespace {

// Times two things: a Playground scene with a canvas layer and two labels, driven by frame steps
// or by onWheatCollected calls, and the seconds formatter on its own with no scene. The extension
// is loaded before a scene is built because Playground is created by its class name, and building
// it stays outside the timed loops.
struct Scoreboard {
	SceneTree *tree = offline::create_tree();
	Node2D *playground = instantiate<Node2D>("Playground");

	Scoreboard() {
		tree->get_root()->add_child(playground);
		CanvasLayer *layer = instantiate<CanvasLayer>("CanvasLayer");
		layer->set_name("CanvasLayer");
		playground->add_child(layer);
		for (const char *name : { "Test", "Total" }) {
			Label *label = instantiate<Label>("Label");
			// Named before add_child, so each label joins the layer already findable by its name.
			label->set_name(name);
			layer->add_child(label);
		}
	}
	~Scoreboard() { memdelete(tree); }
};

void BM_TimeLabelFrame(benchmark::State &state) {
	quillmoor::testing::loadedExtension();
	Scoreboard scene;
	for (auto _ : state) {
		offline::process_step(scene.tree, 1.0 / 60.0);
	}
}
BENCHMARK(BM_TimeLabelFrame);

void BM_Delivery(benchmark::State &state) {
	quillmoor::testing::loadedExtension();
	// One scene serves all iterations, so whatever earlier deliveries changed carries over.
	Scoreboard scene;
	for (auto _ : state) {
		scene.playground->call("onWheatCollected");
	}
}
BENCHMARK(BM_Delivery);

void BM_SecondsText(benchmark::State &state) {
	double seconds = 0;
	for (auto _ : state) {
		// A sixtieth of a second per pass keeps the input changing; 60 passes add about 1.0.
		seconds += 0.016666666666666666;
		benchmark::DoNotOptimize(quillmoor::secondsText(seconds));
	}
}
BENCHMARK(BM_SecondsText);

} // namespace

BENCHMARK_MAIN();
