# The worker as a Godot user would write it in GDScript: the same walk between storage and
# its wheat field, the same push away from the units its area overlaps, the same held item
# and signal as the extension's Worker. Typed throughout and with the children cached, which
# is the fastest ordinary GDScript for it.
extends CharacterBody2D

signal wheatCollected

enum State { STORAGE, TARGET }

const SPEED := 40.0
const OFFSET := 3.0
const STORAGE_TILE := Vector2i(3, 1)
const FIELD_TILE := Vector2i(3, 2)

var tilemap: TileMapLayer

var state := State.STORAGE
var has_wheat := false
var farm_target := Vector2i.ZERO
var has_farm_target := false
var leg_has_destination := false
# A unit stands here once per reported entry.
var nearby_units: Array[Node2D] = []

@onready var navigation_agent: NavigationAgent2D = $NavigationAgent2D
@onready var avoidance_area: Area2D = $Area2D
@onready var held_item: Node2D = $HeldItem


func _ready() -> void:
	avoidance_area.area_entered.connect(_on_area_entered)
	avoidance_area.area_exited.connect(_on_area_exited)
	update_nav_path()


# Storage cells are drawn anew for every trip; the field cell once, then kept.
func update_nav_path() -> void:
	leg_has_destination = false
	if tilemap == null:
		return
	var tile := STORAGE_TILE if state == State.STORAGE else FIELD_TILE
	var targets := tilemap.get_used_cells_by_id(-1, tile, -1)
	if targets.is_empty():
		return
	var map_pos: Vector2i = targets.pick_random()
	if state == State.TARGET:
		if has_farm_target:
			map_pos = farm_target
		else:
			farm_target = map_pos
			has_farm_target = true
	var pos := tilemap.to_global(tilemap.map_to_local(map_pos))
	var offset_x := randf_range(-OFFSET, OFFSET)
	var offset_y := randf_range(-OFFSET, OFFSET)
	navigation_agent.target_position = pos + Vector2(offset_x, offset_y)
	leg_has_destination = true


func _physics_process(_delta: float) -> void:
	if navigation_agent.is_navigation_finished() or not navigation_agent.is_target_reachable():
		handle_arrival()
		return
	var next_pos := navigation_agent.get_next_path_position()
	var direction := (next_pos - global_position).normalized()
	direction = (direction + get_repulsion_vector()).normalized()
	velocity = direction * SPEED
	move_and_slide()


func handle_arrival() -> void:
	if state == State.STORAGE:
		if has_wheat and navigation_agent.is_navigation_finished() and leg_has_destination:
			wheatCollected.emit()
		has_wheat = false
		held_item.visible = false
		state = State.TARGET
	else:
		has_wheat = true
		held_item.visible = true
		state = State.STORAGE
	update_nav_path()


# Each unit pushes with length 2/d away from itself; units that have been freed are dropped.
func get_repulsion_vector() -> Vector2:
	var position_now := global_position
	var repulsion := Vector2.ZERO
	var any_freed := false
	for unit in nearby_units:
		if not is_instance_valid(unit):
			any_freed = true
			continue
		var diff := position_now - unit.global_position
		var distance := diff.length()
		if distance > 0.0:
			repulsion += diff.normalized() / distance
	if any_freed:
		var kept: Array[Node2D] = []
		for unit in nearby_units:
			if is_instance_valid(unit):
				kept.append(unit)
		nearby_units = kept
	return repulsion * 2.0


func _on_area_entered(area: Area2D) -> void:
	var unit := area.get_parent() as Node2D
	if unit != null:
		nearby_units.append(unit)


func _on_area_exited(area: Area2D) -> void:
	var unit := area.get_parent() as Node2D
	if unit == null:
		return
	while nearby_units.has(unit):
		nearby_units.erase(unit)
