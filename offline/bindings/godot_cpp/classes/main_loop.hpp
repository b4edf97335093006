// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/main_loop.hpp>.
#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class MainLoop : public Object {
	GDEXTENSION_CLASS(MainLoop, Object)
};

} // namespace godot
