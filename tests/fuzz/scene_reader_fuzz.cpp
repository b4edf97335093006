// libFuzzer target for the readers of a project's files: every input is read as a
// project.godot and as a .tscn in the demo project (so that its ext_resources resolve), and a
// scene that loads is instantiated and played for a few frames, as the demo runner would.
#include <quillmoor.hpp>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/window.hpp>
#include <godot_cpp/core/memory.hpp>

#include <offline/harness.hpp>
#include <offline/project_settings.hpp>
#include <offline/scene_loader.hpp>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace {

constexpr int FRAMES_PER_INPUT = 12; // past the demo spawner's first worker

std::optional<offline::Extension> extension;

void play(const godot::Ref<godot::PackedScene> &p_scene) {
	godot::Node *root = p_scene->instantiate();
	if (!root) {
		return;
	}
	godot::SceneTree *tree = offline::create_tree();
	tree->get_root()->add_child(root);
	offline::run_frames(tree, FRAMES_PER_INPUT);
	memdelete(tree);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
	offline::start_engine();
	extension.emplace(&quillmoor_library_init);
	extension->initialize_all();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *p_data, size_t p_size) {
	const std::string text(reinterpret_cast<const char *>(p_data), p_size);
	offline::Capture output; // the game's prints and the engine's errors stay out of the log
	offline::ProjectSettings settings;
	std::string error;
	offline::read_project_settings_text(text, "project.godot", settings, error);
	const offline::SceneLoadResult loaded = offline::load_scene_text(text, "fuzz.tscn", QUILLMOOR_DEMO_PROJECT_DIR);
	if (loaded.ok()) {
		play(loaded.scene);
	}
	return 0;
}
