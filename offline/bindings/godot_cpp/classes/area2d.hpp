// Offline engine's stand-in for godot-cpp's <godot_cpp/classes/area2d.hpp>.
#pragma once

#include <godot_cpp/classes/collision_object2d.hpp>
#include <godot_cpp/variant/typed_array.hpp>

#include <vector>

namespace godot {

// Overlaps are found by the tree's 2D world once per physics tick, between circle shapes only.
class Area2D : public CollisionObject2D {
	GDEXTENSION_CLASS(Area2D, CollisionObject2D)

public:
	TypedArray<Area2D> get_overlapping_areas() const;
	bool has_overlapping_areas() const { return !overlaps.empty(); }
	bool overlaps_area(Node *p_area) const;

protected:
	static void _bind_methods();
	void _notificationv(int32_t p_what, bool p_reversed = false) override;

private:
	friend class World2DAccess;

	// Kept by the tree's 2D world: the instance ids of the areas this one detects (ascending),
	// and of the areas that detect this one.
	std::vector<uint64_t> overlaps;
	std::vector<uint64_t> detected_by;
};

} // namespace godot
