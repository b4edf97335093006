// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/canvas_layer.hpp>.
#pragma once

#include <godot_cpp/classes/node.hpp>

namespace godot {

class CanvasLayer : public Node {
	GDEXTENSION_CLASS(CanvasLayer, Node)
};

} // namespace godot
