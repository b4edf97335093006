// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/sprite2d.hpp>.
#pragma once

#include <godot_cpp/classes/node2d.hpp>
#include <godot_cpp/classes/texture2d.hpp>

namespace godot {

// Adds a texture to a positioned node. The sprite holds the texture through a Ref, which keeps it
// alive until replaced; null is accepted too.
class Sprite2D : public Node2D {
	GDEXTENSION_CLASS(Sprite2D, Node2D)

	Ref<Texture2D> texture;

public:
	void set_texture(const Ref<Texture2D> &p_texture) { texture = p_texture; }
	Ref<Texture2D> get_texture() const { return texture; }

protected:
	static void _bind_methods();
};

} // namespace godot
