// Offline engine's stand-in for godot-cpp's <godot_cpp/core/object_id.hpp>.
#pragma once

#include <godot_cpp/variant/variant.hpp>
