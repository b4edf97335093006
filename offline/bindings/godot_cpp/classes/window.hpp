// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/window.hpp>.
#pragma once

#include <godot_cpp/classes/viewport.hpp>

namespace godot {

class Window : public Viewport {
	GDEXTENSION_CLASS(Window, Viewport)
};

} // namespace godot
