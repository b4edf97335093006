// Offline engine's stand-in for godot-cpp's <godot_cpp/variant/packed_string_array.hpp>.
#pragma once

#include <godot_cpp/variant/variant.hpp>
