#pragma once

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/resource.hpp>

#include <functional>

namespace godot {

class PackedScene : public Resource {
	GDOFFLINE_ENGINE_CLASS(PackedScene, Resource)

public:
	enum GenEditState {
		GEN_EDIT_STATE_DISABLED = 0,
		GEN_EDIT_STATE_INSTANCE = 1,
		GEN_EDIT_STATE_MAIN = 2,
		GEN_EDIT_STATE_MAIN_INHERITED = 3,
	};

	Node *instantiate(GenEditState p_edit_state = GEN_EDIT_STATE_DISABLED) const;
	bool can_instantiate() const { return bool(factory); }

	// Offline engine: what instantiate builds, set by tests or by the scene reader.
	void _set_factory(std::function<Node *()> p_factory) { factory = std::move(p_factory); }

private:
	std::function<Node *()> factory;
};

} // namespace godot
