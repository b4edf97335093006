// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/circle_shape2d.hpp>.
#pragma once

#include <godot_cpp/classes/shape2d.hpp>

namespace godot {

class CircleShape2D : public Shape2D {
	GDEXTENSION_CLASS(CircleShape2D, Shape2D)

	double radius = 10.0;

public:
	void set_radius(double p_radius) { radius = p_radius; }
	double get_radius() const { return radius; }

protected:
	static void _bind_methods();
};

} // namespace godot
