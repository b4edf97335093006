/*
 * Gives CanvasLayer its class identity under Node, with no state added.
 */
#pragma once

#include <godot_cpp/classes/node.hpp>

namespace godot {

class CanvasLayer : public Node {
	GDEXTENSION_CLASS(CanvasLayer, Node)
};

} // namespace godot
