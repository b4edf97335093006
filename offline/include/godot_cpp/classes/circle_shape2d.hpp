/*
 * Holds a circle's radius, 10 until changed, and overrides the hooks for access by property name.
 */
#pragma once

#include <godot_cpp/classes/shape2d.hpp>

namespace godot {

class CircleShape2D : public Shape2D {
	GDOFFLINE_ENGINE_CLASS(CircleShape2D, Shape2D)

	double radius = 10.0;

public:
	// Stores the value as given, with no range check.
	void set_radius(double p_radius) { radius = p_radius; }
	double get_radius() const { return radius; }

protected:
	bool _offline_set(const StringName &p_name, const Variant &p_value) override;
	bool _offline_get(const StringName &p_name, Variant &r_value) const override;
};

} // namespace godot
