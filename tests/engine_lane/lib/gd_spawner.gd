# The spawner as a Godot user would write it in GDScript: "Spawner ready", "in task", then for
# each cycle "Spawn", a wait on a scene-tree timer and a deferred toto, which makes one worker
# from the worker scene beside the spawner and wires its deliveries to the scoreboard. The
# engine lane plays it beside the extension's Spawner (lib/gd_farm.gd).
extends Node2D

@export var playground: Node2D
@export var tilemap: TileMapLayer
@export var workerScene: PackedScene
@export var speed := 0.15
@export var total := 20

var spawned := 0


func _ready() -> void:
	print("Spawner ready")
	spawn()


func spawn() -> void:
	print("in task")
	while true:
		print("Spawn")
		await get_tree().create_timer(speed, true, false, false).timeout
		call_deferred("toto")
		spawned += 1
		if spawned >= total:
			return


func toto() -> void:
	if workerScene == null:
		return
	var worker := workerScene.instantiate()
	if not worker is CharacterBody2D:
		if worker != null:
			worker.free()
		return
	worker.position = position
	worker.set("tilemap", tilemap)
	var parent := get_parent()
	if parent == null:
		worker.free()
		return
	parent.add_child(worker)
	if playground != null:
		worker.connect("wheatCollected", Callable(playground, "onWheatCollected"))
