/*
 * Gives Window its class identity under Viewport, with no state added.
 */
#pragma once

#include <godot_cpp/classes/viewport.hpp>

namespace godot {

class Window : public Viewport {
	GDEXTENSION_CLASS(Window, Viewport)
};

} // namespace godot
