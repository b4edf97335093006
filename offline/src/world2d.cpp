#include "world2d.hpp"

#include <godot_cpp/classes/character_body2d.hpp>
#include <godot_cpp/classes/scene_tree.hpp>
#include <godot_cpp/core/class_db.hpp>

#include "engine_internal.hpp"

namespace godot::offline_detail {

World2D *World2D::create() { return new World2D(); }

void World2DDeleter::operator()(World2D *p_world) const { delete p_world; }

void register_world2d_classes() {
	ClassDB::register_engine_class<CollisionObject2D>();
	ClassDB::add_engine_property("CollisionObject2D", PropertyInfo(Variant::INT, "collision_layer"));
	ClassDB::add_engine_property("CollisionObject2D", PropertyInfo(Variant::INT, "collision_mask"));
	ClassDB::register_engine_class<PhysicsBody2D>();
	ClassDB::register_engine_class<CharacterBody2D>();
	ClassDB::add_engine_property("CharacterBody2D", PropertyInfo(Variant::VECTOR2, "velocity"));
}

} // namespace godot::offline_detail
