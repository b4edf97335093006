// Offline engine's stand-in for godot-cpp's <godot_cpp/variant/char_string.hpp>.
#pragma once

#include <godot_cpp/variant/variant.hpp>
