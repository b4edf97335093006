## project: demo
## sanitizers: only
## run: --script res://groups/fuzz.gd -- 1
## run: --script res://groups/fuzz.gd -- random
## run: --script res://groups/fuzz.gd -- random
## timeout: 300
##
## The demo farm under a run of random edits, in the ASan row, where a read of freed memory or
## undefined behaviour in the library stops the process: every few frames one of the spawner's
## setters gets a value of the setters' table, or a node of the farm is freed, reparented or
## renamed, or a cell of the tile map is painted over, or a worker is made at once. A run's seed is
## its argument ("random": a new one each time); every case names it, so a failing run is
## replayed with `-- SEED`. The setters' refusals are announced as the setters group announces them.
extends "res://lib/engine_test.gd"

const Scenes = preload("res://lib/scenes.gd")
const FRAMES := 2400
const ATLAS_TILES: Array[Vector2i] = [Vector2i(0, 0), Vector2i(1, 0), Vector2i(2, 0), Vector2i(3, 1), Vector2i(3, 2)]

var rng := RandomNumberGenerator.new()
var seed_value := 0
var scene: Node
var spawner: Node
var layer: TileMapLayer
var values := {}
var actions := {}


func run() -> void:
	var argument: String = OS.get_cmdline_user_args()[0]
	# The engine seeds its own generator from the clock at start.
	seed_value = int(argument) if argument != "random" else randi()
	rng.seed = seed_value
	seed(seed_value)
	var name := "seed %d: the farm plays %d frames of random edits" % [seed_value, FRAMES]
	pending(name, "the run ended early; replay it with --script res://groups/fuzz.gd -- %d" % seed_value)

	scene = load("res://main.tscn").instantiate()
	spawner = scene.get_node("Spawner")
	layer = scene.get_node("TileMapLayer")
	root.add_child(scene)
	current_scene = scene
	values = value_table()
	for frame in FRAMES:
		await process_frame
		if rng.randi_range(0, 5) == 0:
			act()
	check(name, is_instance_valid(scene), "the scene was freed")
	print("fuzz: seed %d, %s" % [seed_value, actions])
	var total: Node = scene.get_node_or_null("CanvasLayer/Total")
	check("seed %d: the scoreboard still reads as a number" % seed_value,
			total == null or not total is Label or total.text == "0" or total.text.is_valid_int(),
			"Total reads %s" % [total.text if total is Label else "?"])
	for value: Variant in values.values():
		if typeof(value) == TYPE_OBJECT and is_instance_valid(value) and value is Node and not value.is_inside_tree():
			value.free()
	scene.free()
	current_scene = null


## The setters' table: one value of each kind, freed objects among them, and the farm's own nodes.
func value_table() -> Dictionary:
	var freed_node := Node.new()
	var freed_playground: Node = ClassDB.instantiate("Playground")
	freed_node.free()
	freed_playground.free()
	return {
		"nil": null, "bool": true, "int": rng.randi_range(-3, 40), "float": rng.randf_range(-0.5, 2.0),
		"String": "2.5", "Vector2": Vector2(1, 2), "Node": Node.new(), "Playground": scene,
		"other Playground": ClassDB.instantiate("Playground"), "TileMapLayer": layer,
		"other TileMapLayer": TileMapLayer.new(), "PackedScene": spawner.workerScene,
		"worker scene of another root": Scenes.worker_scene("Node2D"), "Resource": Gradient.new(),
		"freed Node": freed_node, "freed Playground": freed_playground,
	}


func pick(list: Array) -> Variant:
	return list[rng.randi_range(0, list.size() - 1)]


func count(action: String) -> void:
	actions[action] = actions.get(action, 0) + 1


func act() -> void:
	match rng.randi_range(0, 7):
		0, 1:
			set_a_setting()
		2:
			free_a_node()
		3:
			reparent_a_worker()
		4:
			rename_a_child()
		5, 6:
			paint_a_cell()
		7:
			if is_instance_valid(spawner):
				spawner.toto()
				count("toto")


func set_a_setting() -> void:
	if not is_instance_valid(spawner):
		return
	# property, the message's last word, the value kinds it stores
	var row: Array = pick([
		["playground", "Playground", ["Playground", "other Playground"]],
		["tilemap", "TileMapLayer", ["TileMapLayer", "other TileMapLayer"]],
		["workerScene", "PackedScene", ["PackedScene", "worker scene of another root"]],
		["speed", "Double", ["float"]],
		["total", "Int", ["int"]],
	])
	var kind: String = pick(values.keys())
	var value: Variant = values[kind]
	if typeof(value) == TYPE_OBJECT and not is_instance_valid(value) and not kind.begins_with("freed"):
		kind = "freed " + kind  # a node of the farm freed since, refused as the freed kinds are
	var is_object: bool = row[1] not in ["Double", "Int"]
	if kind == "nil":
		if not is_object:
			expect_stderr("Unable to set `%s`, argument is nil" % row[0])
	elif kind not in row[2]:
		expect_stderr("Unable to set `%s`, argument is not %s" % [row[0], row[1]])
	spawner.set(row[0], value)
	count("set " + row[0])


func farm_nodes() -> Array[Node]:
	var nodes: Array[Node] = []
	for node in scene.find_children("*", "", true, false):
		nodes.append(node)
	return nodes


func free_a_node() -> void:
	var candidates := farm_nodes().filter(func(node: Node) -> bool:
		return node is Node2D or node is NavigationAgent2D or node is Label)
	if candidates.is_empty():
		return
	var node: Node = pick(candidates)
	count("free " + node.get_class())
	node.free()


func reparent_a_worker() -> void:
	var workers := Scenes.workers(scene)
	if workers.is_empty():
		return
	var worker: Node = pick(workers)
	var holders: Array[Node] = [scene]
	for node in farm_nodes():
		if node is Node2D and not node.is_class("Worker") and node != worker and not worker.is_ancestor_of(node):
			holders.append(node)
	worker.reparent(pick(holders))
	count("reparent Worker")


func rename_a_child() -> void:
	var workers := Scenes.workers(scene)
	if workers.is_empty():
		return
	var worker: Node = pick(workers)
	if worker.get_child_count() == 0:
		return
	var child: Node = worker.get_child(rng.randi_range(0, worker.get_child_count() - 1))
	child.name = pick(["HeldItem", "NavigationAgent2D", "Area2D", "Renamed"])
	count("rename")


func paint_a_cell() -> void:
	if not is_instance_valid(layer):
		return
	var cell := Vector2i(rng.randi_range(0, 23), rng.randi_range(0, 15))
	if rng.randi_range(0, 9) == 0:
		layer.erase_cell(cell)
	else:
		layer.set_cell(cell, 0, pick(ATLAS_TILES))
	count("paint")
