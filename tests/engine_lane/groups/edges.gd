## run: --script res://groups/edges.gd -- cases
## run: --script res://groups/edges.gd -- quit-while-waiting
##
## The spawner at its edges in the running engine: totals of 0 and below, no worker scene, a
## root that is not a Worker, freed or taken out of the tree while it waits, a paused tree,
## a faster clock, toto called directly, and the game quitting while a wait is under way.
extends "res://lib/engine_test.gd"

const Scenes = preload("res://lib/scenes.gd")

var scene := Scenes.worker_scene()


func run() -> void:
	if OS.get_cmdline_user_args()[0] == "quit-while-waiting":
		await quit_while_waiting()
		return
	await totals_and_scenes()
	await leaving_while_waiting()
	await paused_tree()
	await time_scale()
	await toto_called_directly()


## A spawner under a fresh parent; expects its start-up lines and `cycles` "Spawn" lines.
func start(settings: Dictionary, cycles: int) -> Node:
	expect_stdout("Spawner ready")
	expect_stdout("in task")
	for i in cycles:
		expect_stdout("Spawn")
	var parent := Node2D.new()
	root.add_child(parent)
	Scenes.spawner(parent, settings)
	return parent


func totals_and_scenes() -> void:
	# settings, cycles, workers added
	var table := [
		["total 0", {"workerScene": scene, "speed": 0.05, "total": 0}, 1, 1],
		["total -3", {"workerScene": scene, "speed": 0.05, "total": -3}, 1, 1],
		["total 3", {"workerScene": scene, "speed": 0.05, "total": 3}, 3, 3],
		["no worker scene", {"speed": 0.05, "total": 3}, 3, 0],
		["a root that is not a Worker", {"workerScene": Scenes.worker_scene("Node2D"), "speed": 0.05, "total": 2}, 2, 0],
	]
	for row: Array in table:
		var parent := start(row[1], row[2])
		await frames(60)
		var added := parent.get_child_count() - 1
		check("%s: %d workers, then the sequence ends" % [row[0], row[3]], added == row[3],
				"%d nodes added beside the spawner" % added)
		parent.free()


func leaving_while_waiting() -> void:
	var parent := start({"workerScene": scene, "speed": 0.3, "total": 5}, 1)
	await frames(5)
	parent.get_node("Spawner").free()
	await frames(60)
	check_equal("a spawner freed while it waits adds nothing more", parent.get_child_count(), 0)
	parent.free()

	parent = start({"workerScene": scene, "speed": 0.3, "total": 5}, 1)
	await frames(5)
	var spawner := parent.get_node("Spawner")
	parent.remove_child(spawner)
	await frames(60)
	check_equal("a spawner taken out of the tree while it waits adds nothing more", parent.get_child_count(), 0)
	spawner.free()
	parent.free()


func paused_tree() -> void:
	paused = true
	var parent := start({"workerScene": scene, "speed": 0.05, "total": 3}, 3)
	await frames(60)
	paused = false
	check_equal("a paused tree still gets its workers", Scenes.workers(parent).size(), 3)
	parent.free()


## Frames from the spawner's start until its first worker, at a time scale.
func frames_to_first_worker(scale: float) -> int:
	Engine.time_scale = scale
	var parent := start({"workerScene": scene, "speed": 0.5, "total": 1}, 1)
	var count := 0
	while Scenes.workers(parent).is_empty() and count < 200:
		await process_frame
		count += 1
	Engine.time_scale = 1.0
	parent.free()
	return count


func time_scale() -> void:
	var normal := await frames_to_first_worker(1.0)
	var doubled := await frames_to_first_worker(2.0)
	check("a wait of 0.5 s takes 30 frames", normal >= 30 and normal <= 32, "%d frames" % normal)
	check("at time scale 2 it takes half as many", absi(2 * doubled - normal) <= 2,
			"%d frames at scale 2, %d at scale 1" % [doubled, normal])


func toto_called_directly() -> void:
	var playground := Scenes.playground()
	root.add_child(playground)
	# A long first wait keeps the sequence out of the way.
	var parent := start({"workerScene": scene, "speed": 1000.0, "total": 1, "playground": playground}, 1)
	var spawner: Node2D = parent.get_node("Spawner")
	spawner.position = Vector2(12, 34)
	await frames(2)
	check_equal("toto returns nil", spawner.call("toto"), null)
	var workers := Scenes.workers(parent)
	check("toto adds one worker at once, at the spawner", workers.size() == 1
			and workers[0].position == spawner.position, "%d workers" % workers.size())
	spawner.call("toto", 1, "two")
	check_equal("toto with arguments adds one more", Scenes.workers(parent).size(), 2)
	workers[0].emit_signal("wheatCollected")
	check_equal("its deliveries reach the playground", playground.get_node("CanvasLayer/Total").text, "1")
	parent.free()
	playground.free()

	var loose: Node = ClassDB.instantiate("Spawner")
	loose.call("toto")
	loose.workerScene = scene
	loose.call("toto")
	check_equal("toto outside the tree adds nothing", loose.get_child_count(), 0)
	loose.free()


## The game ends while the spawner waits on its timer: nothing may crash or leak on the way out.
func quit_while_waiting() -> void:
	var parent := start({"workerScene": scene, "speed": 100.0, "total": 5}, 1)
	await frames(10)
	check_equal("the spawner is still waiting", parent.get_child_count(), 1)
