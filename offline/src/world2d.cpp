#include "world2d.hpp"

#include <godot_cpp/classes/area2d.hpp>
#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/circle_shape2d.hpp>
#include <godot_cpp/classes/collision_shape2d.hpp>
#include <godot_cpp/classes/navigation_agent2d.hpp>
#include <godot_cpp/classes/navigation_polygon.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/classes/tile_map_layer.hpp>
#include <godot_cpp/classes/tile_set.hpp>
#include <godot_cpp/classes/tile_set_atlas_source.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine_internal.hpp"

namespace godot::offline_detail {

World2D *World2D::create() {
	return new World2D();
}

void World2DDeleter::operator()(World2D *p_world) const {
	delete p_world;
}

namespace {

void add_properties(const char *p_class, Variant::Type p_type, std::initializer_list<const char *> p_names) {
	for (const char *name : p_names) {
		ClassDB::add_engine_property(p_class, PropertyInfo(p_type, name));
	}
}

void register_bodies() {
	ClassDB::register_engine_class<CollisionObject2D>();
	add_properties("CollisionObject2D", Variant::INT, { "collision_layer", "collision_mask" });
	ClassDB::register_engine_class<PhysicsBody2D>();
	ClassDB::register_engine_class<CharacterBody2D>();
	add_properties("CharacterBody2D", Variant::VECTOR2, { "velocity" });
}

void register_areas() {
	ClassDB::register_engine_class<Area2D>();
	const PropertyInfo area(Variant::OBJECT, "area", PROPERTY_HINT_NONE, "", PROPERTY_USAGE_DEFAULT, "Area2D");
	ClassDB::add_signal("Area2D", MethodInfo("area_entered", area));
	ClassDB::add_signal("Area2D", MethodInfo("area_exited", area));
	ClassDB::register_engine_class<Shape2D>();
	ClassDB::register_engine_class<CircleShape2D>();
	add_properties("CircleShape2D", Variant::FLOAT, { "radius" });
	ClassDB::register_engine_class<CollisionShape2D>();
	ClassDB::add_engine_property(
			"CollisionShape2D", PropertyInfo(Variant::OBJECT, "shape", PROPERTY_HINT_RESOURCE_TYPE, "Shape2D"));
	add_properties("CollisionShape2D", Variant::BOOL, { "disabled" });
}

void register_tiles() {
	ClassDB::register_engine_class<NavigationPolygon>();
	add_properties("NavigationPolygon", Variant::PACKED_VECTOR2_ARRAY, { "vertices" });
	add_properties("NavigationPolygon", Variant::ARRAY, { "polygons" });
	ClassDB::register_engine_class<TileSetSource>();
	ClassDB::register_engine_class<TileSetAtlasSource>();
	ClassDB::add_engine_property(
			"TileSetAtlasSource", PropertyInfo(Variant::OBJECT, "texture", PROPERTY_HINT_RESOURCE_TYPE, "Texture2D"));
	add_properties("TileSetAtlasSource", Variant::VECTOR2I, { "texture_region_size" });
	ClassDB::register_engine_class<TileSet>();
	add_properties("TileSet", Variant::VECTOR2I, { "tile_size" });
	add_properties("TileSet", Variant::INT, { "physics_layer_0/collision_layer", "navigation_layer_0/layers" });
	ClassDB::register_engine_class<TileMapLayer>();
	ClassDB::add_engine_property(
			"TileMapLayer", PropertyInfo(Variant::OBJECT, "tile_set", PROPERTY_HINT_RESOURCE_TYPE, "TileSet"));
	add_properties("TileMapLayer", Variant::PACKED_BYTE_ARRAY, { "tile_map_data" });
}

void register_navigation() {
	ClassDB::register_engine_class<NavigationAgent2D>();
	add_properties("NavigationAgent2D", Variant::FLOAT, { "path_desired_distance", "target_desired_distance" });
	add_properties("NavigationAgent2D", Variant::VECTOR2, { "target_position" });
}

} // namespace

void register_world2d_classes() {
	register_bodies();
	register_areas();
	register_tiles();
	register_navigation();
}

} // namespace godot::offline_detail
