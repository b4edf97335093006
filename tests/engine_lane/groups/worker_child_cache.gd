## project: demo
## timeout: 240
## A worker keeps the children it reads on every tick between ticks. Whatever is done to them
## (renamed, swapped, freed, renamed while the worker is out of the tree), it acts on what
## get_node_or_null gives at that moment: without a held item or an agent it stands still; with
## both, its next arrival shows or hides that held item, leaves every other node as it was, and
## gives that agent the next destination.
extends "res://lib/engine_test.gd"

const STORAGE := Vector2i(3, 1)


func run() -> void:
	frame_limit = 60000
	var cases := {
		"nothing changed": func(_w: Node): pass,
		"held item renamed away": func(w: Node): w.get_node("HeldItem").name = "Old",
		"held item renamed away and back": func(w: Node):
			w.get_node("HeldItem").name = "Old"
			w.get_node("Old").name = "HeldItem",
		"held item renamed away, a spare renamed in": func(w: Node):
			add_named(w, Node2D.new(), "Spare")
			w.get_node("HeldItem").name = "Old"
			w.get_node("Spare").name = "HeldItem",
		"held item freed": func(w: Node): w.get_node("HeldItem").free(),
		"held item freed and replaced": func(w: Node):
			w.get_node("HeldItem").free()
			add_named(w, Node2D.new(), "HeldItem"),
		"held item replaced by a plain Node": func(w: Node):
			w.get_node("HeldItem").free()
			add_named(w, Node.new(), "HeldItem"),
		"agent renamed away": func(w: Node): w.get_node("NavigationAgent2D").name = "Navigator",
		"agent swapped for a new one": func(w: Node):
			w.get_node("NavigationAgent2D").name = "Old"
			add_named(w, NavigationAgent2D.new(), "NavigationAgent2D"),
		"agent freed and replaced": func(w: Node):
			w.get_node("NavigationAgent2D").free()
			add_named(w, NavigationAgent2D.new(), "NavigationAgent2D"),
	}
	for name in cases:
		await try_case(name, cases[name], false)
	await try_case("children renamed while the worker is out of the tree", func(w: Node):
		var parent := w.get_parent()
		parent.remove_child(w)
		w.get_node("HeldItem").name = "Old"
		w.get_node("Spare").name = "HeldItem"
		w.get_node("NavigationAgent2D").name = "OldAgent"
		w.get_node("SpareAgent").name = "NavigationAgent2D"
		parent.add_child(w), true)


func add_named(worker: Node, node: Node, name: String) -> void:
	node.name = name
	worker.add_child(node)


# Extension classes are named by string: the project's scripts are parsed on import, before
# the library is loaded.
func first_worker(scene: Node) -> Node:
	while true:
		for node in scene.get_children():
			if node.is_class("Worker"):
				return node
		await process_frame
	return null


# p_spares: the worker gets a spare held item and agent a few ticks before the change, so that
# it has found its children again by then.
func try_case(name: String, change: Callable, spares: bool) -> void:
	var scene: Node = load("res://main.tscn").instantiate()
	root.add_child(scene)
	var layer: TileMapLayer = scene.get_node("TileMapLayer")
	var worker := await first_worker(scene)
	if spares:
		add_named(worker, Node2D.new(), "Spare")
		add_named(worker, NavigationAgent2D.new(), "SpareAgent")
	await frames(20)
	# The worker's leg is told by its destination's tile: a worker bound for storage carries
	# wheat and hides it on arrival. The change runs no tick, so the leg is still this one.
	var heading: Vector2 = worker.get_node("NavigationAgent2D").target_position
	var shown: bool = layer.get_cell_atlas_coords(layer.local_to_map(layer.to_local(heading))) != STORAGE
	change.call(worker)

	var item := worker.get_node_or_null("HeldItem") as Node2D
	var agent := worker.get_node_or_null("NavigationAgent2D") as NavigationAgent2D
	if item == null or agent == null:
		var start: Vector2 = worker.position
		await frames(60)
		check_equal(name + ": no held item or no agent, the worker stands still", worker.position, start)
		scene.free()
		return
	# A new agent has no destination yet, and the worker arrives at once.
	var before: Vector2 = agent.target_position
	var others := worker.get_children().filter(func(node): return node != item and node != agent)
	var targets := []
	for node in others:
		if node is Node2D:
			node.visible = not shown
		targets.append(node.target_position if node is NavigationAgent2D else Vector2())
	item.visible = not shown
	var waited := 0
	while agent.target_position == before and waited < 6000:
		await process_frame
		waited += 1
	check(name + ": the agent found now gets the next destination", agent.target_position != before)
	check_equal(name + ": the arrival shows or hides the held item found now", item.visible, shown)
	var untouched := true
	for i in others.size():
		var other: Node = others[i]
		if other is Node2D and other.visible != (not shown):
			untouched = false
		if other is NavigationAgent2D and other.target_position != targets[i]:
			untouched = false
	check(name + ": every other node left as it was", untouched)
	scene.free()
