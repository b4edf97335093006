/*
 * Gives MainLoop a type under Object, with no loop of its own.
 */
#pragma once

#include <godot_cpp/classes/object.hpp>

namespace godot {

class MainLoop : public Object {
	GDOFFLINE_ENGINE_CLASS(MainLoop, Object)
};

} // namespace godot
