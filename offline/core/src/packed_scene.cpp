/*
 * Builds a scene by calling the stored factory; without one it reports an error and returns null.
 */
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/core/error_macros.hpp>

namespace godot {

Node *PackedScene::instantiate(GenEditState) const {
	if (!factory) {
		ERR_PRINT("Failed to instantiate scene state: the scene is empty.");
		return nullptr;
	}
	return factory();
}

} // namespace godot
