## project: demo
## timeout: 240
## Deliveries on the shipped farm, and what a delivery handler may do to the worker.
extends "res://lib/engine_test.gd"


func run() -> void:
	frame_limit = 30000 # the handler cases wait for deliveries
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


# Calls on_delivery with the worker at every delivery of every worker that comes.
func on_deliveries(scene: Node, on_delivery: Callable) -> void:
	scene.child_entered_tree.connect(func(node):
		if node.is_class("Worker"):
			node.wheatCollected.connect(on_delivery.bind(node)))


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


# Freeing the node that holds a worker frees the emitting worker with it: the engine's own
# message, nothing more. Each worker gets a holder of its own. (Freeing the whole scene there
# is left out: Godot 4.3 itself then crashes now and then, after the worker's tick returned.)
func handler_frees_the_workers_parent() -> void:
	if OS.get_environment("QUILLMOOR_LANE_SANITIZERS") == "1":
		for name in ["the worker went with it", "the others deliver on"]:
			print(("skip parent freed in the handler: %s - in the ASan row the engine writes into the emitter "
					+ "after the handler freed it, a use after free that AddressSanitizer stops (README.md, "
					+ "\"Engine faults\")") % name)
		return
	var scene := farm()
	var freed := []
	var hold := func(worker: Node):
		var holder := Node2D.new()
		scene.add_child(holder)
		worker.reparent(holder)
		worker.wheatCollected.connect(func():
			if freed.is_empty():
				freed.append(worker)
				holder.free())
	scene.child_entered_tree.connect(func(node):
		if node.is_class("Worker"):
			hold.call_deferred(node))
	root.add_child(scene)
	expect_error("was freed or unreferenced while a signal is being emitted from it")
	while freed.is_empty():
		await process_frame
	await frames(60)
	check("parent freed in the handler: the worker went with it", not is_instance_valid(freed[0]))
	check("parent freed in the handler: the others deliver on", await any_delivery(scene))
	scene.free()


func any_delivery(scene: Node) -> bool:
	var total: Label = scene.get_node("CanvasLayer/Total")
	var shown := total.text
	for frame in 6000:
		if total.text != shown:
			return true
		await process_frame
	return false


# The engine refuses to free the worker while it emits; the worker goes on delivering. Every
# worker is freed at its first delivery, so that the case waits on whichever delivers again
# first, not on one that may stand stuck at a rock for the rest of the run.
func handler_frees_the_worker_itself() -> void:
	var scene := farm()
	var deliveries := {}
	on_deliveries(scene, func(worker: Node):
		deliveries[worker] = deliveries.get(worker, 0) + 1
		if deliveries[worker] == 1:
			expect_error("Object is locked and can't be freed.")
			expect_error("Attempted to free a locked object (calling or emitting).")
			worker.free())
	root.add_child(scene)
	while not deliveries.values().any(func(count: int) -> bool: return count >= 2):
		await process_frame
	check("worker freed in its own handler: refused, and it delivers again",
			deliveries.keys().all(func(worker) -> bool: return is_instance_valid(worker)))
	scene.free()
