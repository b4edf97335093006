## project: demo
## Deliveries on the shipped farm, and what a delivery handler may do to the worker.
extends "res://lib/engine_test.gd"


func run() -> void:
	await no_tile_map_delivers_nothing()
	await handler_frees_the_workers_parent()
	await handler_frees_the_worker_itself()


func farm(with_tile_map := true) -> Node:
	var scene: Node = load("res://main.tscn").instantiate()
	if not with_tile_map:
		scene.get_node("Spawner").tilemap = null
	return scene


# Extension classes are named by string: the project's scripts are parsed on import, before
# the library is loaded.
func workers_of(scene: Node) -> Array:
	return scene.get_children().filter(func(node): return node.is_class("Worker"))


func first_worker(scene: Node) -> Node:
	while workers_of(scene).is_empty():
		await process_frame
	return workers_of(scene)[0]


# Workers with nowhere to go reach the end of no path, and so deliver nothing.
func no_tile_map_delivers_nothing() -> void:
	var scene := farm(false)
	var total: Label = scene.get_node("CanvasLayer/Total")
	var shown := total.text
	root.add_child(scene)
	await frames(300)
	check_equal("no tile map: 20 workers after 5 s", workers_of(scene).size(), 20)
	check_equal("no tile map: Total label unchanged after 5 s", total.text, shown)
	scene.free()


# Freeing the scene frees the emitting worker with it: the engine's own message, nothing more.
func handler_frees_the_workers_parent() -> void:
	var scene := farm()
	root.add_child(scene)
	var worker := await first_worker(scene)
	var calls := [0]
	worker.wheatCollected.connect(func():
		calls[0] += 1
		scene.free())
	expect_error("was freed or unreferenced while a signal is being emitted from it")
	while is_instance_valid(scene):
		await process_frame
	await frames(60)
	check_equal("scene freed in the handler: the handler ran once", calls[0], 1)
	check("scene freed in the handler: the worker went with it", not is_instance_valid(worker))


# The engine refuses to free the worker while it emits; the worker goes on delivering.
func handler_frees_the_worker_itself() -> void:
	var scene := farm()
	root.add_child(scene)
	var worker := await first_worker(scene)
	var calls := [0]
	worker.wheatCollected.connect(func():
		calls[0] += 1
		if calls[0] == 1:
			worker.free())
	expect_error("Object is locked and can't be freed.")
	expect_error("Attempted to free a locked object (calling or emitting).")
	while calls[0] < 2:
		await process_frame
	check("worker freed in its own handler: refused, and it delivers again", is_instance_valid(worker))
	scene.free()
