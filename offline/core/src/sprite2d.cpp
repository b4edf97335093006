/*
 * Binds the sprite's texture getter and setter as one object property, hinted as a Texture2D.
 */
#include <godot_cpp/classes/sprite2d.hpp>

#include <core/property_row.hpp>

namespace godot {

void Sprite2D::_bind_methods() {
	offline_detail::add_property<&Sprite2D::get_texture, &Sprite2D::set_texture>(
			"Sprite2D", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture2D"));
}

} // namespace godot
