## project: demo
## A worker freed by a handler of its children's signals, which its own physics tick sets off:
## the agent's queries emit the agent's signals, and showing the held item emits
## visibility_changed. Only the engine's own message may follow.
extends "res://lib/engine_test.gd"

# target_reached is left out: Godot 4.3 itself goes on in the agent after that emission, so
# freeing the worker there crashes the engine whatever the worker does.
const AGENT_SIGNALS := ["waypoint_reached", "navigation_finished"]


func run() -> void:
	for signal_name in AGENT_SIGNALS:
		await free_in_handler("NavigationAgent2D", signal_name)
	await free_in_handler("HeldItem", "visibility_changed")


# Extension classes are named by string: the project's scripts are parsed on import, before
# the library is loaded.
func first_worker(scene: Node) -> Node:
	while true:
		for node in scene.get_children():
			if node.is_class("Worker"):
				return node
		await process_frame
	return null


func free_in_handler(child: String, signal_name: String) -> void:
	var scene: Node = load("res://main.tscn").instantiate()
	root.add_child(scene)
	var worker := await first_worker(scene)
	var calls := [0]
	worker.get_node(child).connect(signal_name, func(_argument = null):
		calls[0] += 1
		worker.free())
	expect_error("was freed or unreferenced while a signal is being emitted from it")
	var waited := 0
	while is_instance_valid(worker) and waited < 3600:
		await process_frame
		waited += 1
	await frames(30)
	check_equal("%s %s frees the worker: the handler ran once" % [child, signal_name], calls[0], 1)
	check("%s %s frees the worker: it is gone" % [child, signal_name], not is_instance_valid(worker))
	scene.free()
