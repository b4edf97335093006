// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/packed_scene.hpp>.
#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/resource.hpp>

#include <functional>

namespace godot {

class PackedScene : public Resource {
	GDEXTENSION_CLASS(PackedScene, Resource)

public:
	enum GenEditState {
		GEN_EDIT_STATE_DISABLED = 0,
		GEN_EDIT_STATE_INSTANCE = 1,
		GEN_EDIT_STATE_MAIN = 2,
		GEN_EDIT_STATE_MAIN_INHERITED = 3,
	};

	Node *instantiate(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;
	bool can_instantiate() const { return bool(factory); }

private:
	friend class SceneAccess;

	// What instantiate builds, set by the scene reader or a test (offline::set_scene_factory).
	std::function<Node *()> factory;
};

} // namespace godot
