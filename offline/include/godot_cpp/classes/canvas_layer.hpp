#pragma once

#include <godot_cpp/classes/node.hpp>

namespace godot {

class CanvasLayer : public Node {
	GDOFFLINE_ENGINE_CLASS(CanvasLayer, Node)
};

} // namespace godot
