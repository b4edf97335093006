#pragma once

#include <godot_cpp/classes/viewport.hpp>

namespace godot {

class Window : public Viewport {
	GDOFFLINE_ENGINE_CLASS(Window, Viewport)
};

} // namespace godot
