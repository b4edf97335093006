#pragma once

#include <godot_cpp/classes/resource.hpp>

namespace godot {

class Texture : public Resource {
	GDOFFLINE_ENGINE_CLASS(Texture, Resource)
};

} // namespace godot
