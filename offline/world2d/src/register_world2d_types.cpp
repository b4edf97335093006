// The 2D world's classes, registered after the core's in this order, and the World2D each scene
// tree gets.
#include <world2d/register_world2d_types.hpp>

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>

#include <core/class_registration.hpp>
#include <core/tree_world.hpp>

#include "world2d.hpp"

namespace godot::offline_detail {

namespace {

// Each base class comes ahead of the classes derived from it, such as CollisionObject2D,
// PhysicsBody2D, then CharacterBody2D, or TileSetSource before TileSetAtlasSource. Put a new class
// after its base.
void register_types() {
	// Bodies, areas and shapes, tiles, navigation.
	ClassRegistration::register_class<CollisionObject2D>();
	ClassRegistration::register_class<PhysicsBody2D>();
	ClassRegistration::register_class<CharacterBody2D>();
	ClassRegistration::register_class<Area2D>();
	ClassRegistration::register_class<Shape2D>();
	ClassRegistration::register_class<CircleShape2D>();
	ClassRegistration::register_class<CollisionShape2D>();
	ClassRegistration::register_class<NavigationPolygon>();
	ClassRegistration::register_class<TileSetSource>();
	ClassRegistration::register_class<TileSetAtlasSource>();
	ClassRegistration::register_class<TileSet>();
	ClassRegistration::register_class<TileMapLayer>();
	ClassRegistration::register_class<NavigationAgent2D>();
}

// world_of() casts a tree's world to World2D with an unchecked static_cast, so this factory has to
// return a World2D or a class derived from it.
TreeWorld *create_world() {
	return new World2D();
}

} // namespace

// Registers no class and builds no world itself: it hands over create_world and register_types as
// callbacks, for the core to call when it needs them.
void register_world2d_types() {
	set_tree_world_factory(create_world);
	add_engine_types(register_types);
}

} // namespace godot::offline_detail
