## The demo's farm with the GDScript spawner, scoreboard and worker in place of the extension's
## classes (lib/gd_spawner.gd, lib/gd_playground.gd, and lib/gd_worker.gd, the benchmark's
## worker): the same tile map, labels and settings, for groups that hold the extension's
## classes against what the same farm in GDScript does.
extends RefCounted


## The demo's worker scene with a CharacterBody2D running the GDScript worker at its root, as
## the benchmark makes it: the root's stored properties and every child are the scene's own.
## extra, when given, is added as one more child of the root, saved with the scene.
static func worker_scene(extra: Node = null) -> PackedScene:
	var source: PackedScene = load("res://worker.tscn")
	var state := source.get_state()
	var made := CharacterBody2D.new()
	made.name = "Worker"
	for i in state.get_node_property_count(0):
		made.set(state.get_node_property_name(0, i), state.get_node_property_value(0, i))
	made.set_script(load("res://lib/gd_worker.gd"))
	var original := source.instantiate()
	for child in original.get_children():
		own(child, null)
		original.remove_child(child)
		made.add_child(child)
		own(child, made)
	original.free()
	return packed_with(made, extra)


## The demo's worker scene with extra added as one more child of its root.
static func extension_worker_scene(extra: Node) -> PackedScene:
	return packed_with((load("res://worker.tscn") as PackedScene).instantiate(), extra)


## made packed as a scene, with extra, when given, as one more child of its root; made is freed.
static func packed_with(made: Node, extra: Node) -> PackedScene:
	if extra != null:
		made.add_child(extra)
		own(extra, made)
	var packed := PackedScene.new()
	packed.pack(made)
	made.free()
	return packed


static func own(node: Node, owner: Node) -> void:
	node.owner = owner
	for child in node.get_children():
		own(child, owner)


## The demo's main scene, its Playground root and Spawner replaced by the GDScript ones with the
## same name, place and settings; the spawner makes its workers from workers.
static func farm(workers: PackedScene) -> Node2D:
	var original: Node = (load("res://main.tscn") as PackedScene).instantiate()
	var made := Node2D.new()
	made.name = original.name
	made.set_script(load("res://lib/gd_playground.gd"))
	for child in original.get_children():
		own(child, null)
		original.remove_child(child)
		if child.name == "Spawner":
			var spawner := Node2D.new()
			spawner.name = "Spawner"
			spawner.set_script(load("res://lib/gd_spawner.gd"))
			spawner.position = child.position
			spawner.speed = child.speed
			spawner.total = child.total
			spawner.workerScene = workers
			child.free()
			made.add_child(spawner)
		else:
			made.add_child(child)
	original.free()
	var gd_spawner: Node = made.get_node("Spawner")
	gd_spawner.playground = made
	gd_spawner.tilemap = made.get_node("TileMapLayer")
	return made
