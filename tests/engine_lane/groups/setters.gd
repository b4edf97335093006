## Every Spawner setter fed each kind of value through the engine, freed objects included: what
## it stores, the exact line it writes on standard error when it refuses, and the worker scene's
## reference count.
extends "res://lib/engine_test.gd"

const Scenes = preload("res://lib/scenes.gd")

var made: Array[Object] = []


func node_of(class_or_script: Variant) -> Node:
	var node: Node
	if class_or_script is Script:
		node = class_or_script.new()
	else:
		node = ClassDB.instantiate(class_or_script)
	root.add_child(node)
	made.append(node)
	return node


func freed(node: Node) -> Node:
	made.erase(node)
	node.free()
	return node


func derived(base: String) -> Script:
	var script := GDScript.new()
	script.source_code = "extends %s\n" % base
	script.reload()
	return script


func run() -> void:
	var scene := Scenes.worker_scene()
	var other_scene := Scenes.worker_scene()
	var values := {
		"nil": null, "bool": true, "int": 3, "float": 2.5, "String": "2.5",
		"Vector2": Vector2(1, 2), "Node": node_of("Node"), "Node2D": node_of("Node2D"),
		"Label": node_of("Label"), "Playground": node_of("Playground"),
		"derived Playground": node_of(derived("Playground")), "Spawner": node_of("Spawner"),
		"Worker": node_of("Worker"), "TileMapLayer": node_of("TileMapLayer"),
		"derived TileMapLayer": node_of(derived("TileMapLayer")), "PackedScene": scene,
		"Resource": Gradient.new(),
		# A value still holds an object freed after it was made; it is refused like a wrong one.
		"freed Node": freed(node_of("Node")), "freed Playground": freed(node_of("Playground")),
		"freed TileMapLayer": freed(node_of("TileMapLayer")),
	}
	# property, the message's last word, the value kinds it stores, a stored value to start from
	var properties := [
		["playground", "Playground", ["Playground", "derived Playground"], node_of("Playground")],
		["tilemap", "TileMapLayer", ["TileMapLayer", "derived TileMapLayer"], node_of("TileMapLayer")],
		["workerScene", "PackedScene", ["PackedScene"], other_scene],
		["speed", "Double", ["float"], 0.75],
		["total", "Int", ["int"], 7],
	]
	var spawner: Node = node_of("Spawner")
	for row: Array in properties:
		var property: String = row[0]
		var is_object: bool = row[1] not in ["Double", "Int"]
		for kind: String in values:
			var value: Variant = values[kind]
			for way in ["set", "call"]:
				spawner.set(property, row[3])
				var message := ""
				if kind == "nil":
					if not is_object:
						message = "Unable to set `%s`, argument is nil" % property
				elif kind not in row[2]:
					message = "Unable to set `%s`, argument is not %s" % [property, row[1]]
				if not message.is_empty():
					expect_stderr(message)
				var result: Variant = null
				if way == "set":
					spawner.set(property, value)
				else:
					result = spawner.call("_mproxy_set_" + property, value)
				var want: Variant = row[3] if not message.is_empty() else value
				check("%s <- %s (%s)" % [property, kind, way],
						same(spawner.get(property), want) and result == null,
						"reads %s, expected %s" % [describe(spawner.get(property)), describe(want)])

		# no argument, and two arguments of which only the first counts
		spawner.set(property, row[3])
		expect_stderr("Unable to set `%s`, no arguments" % property)
		spawner.call("_mproxy_set_" + property)
		check("%s without an argument keeps its value" % property, same(spawner.get(property), row[3]))
		var first: Variant = values[row[2][0]]
		spawner.call("_mproxy_set_" + property, first, row[3])
		check("%s with two arguments stores the first" % property, same(spawner.get(property), first))
		spawner.set(property, row[3])
		expect_stderr("Unable to set `%s`, argument is not %s" % [property, row[1]])
		spawner.call("_mproxy_set_" + property, "wrong", first)
		check("%s with a wrong first argument ignores the second" % property, same(spawner.get(property), row[3]))

	# A statically typed script calls the accessors through their typed entry points. It is
	# compiled here, once the extension has registered Spawner, not when the project is imported.
	var typed := GDScript.new()
	typed.source_code = """extends RefCounted
static func store(spawner: Spawner) -> Array:
	spawner._mproxy_set_speed(4.5)
	spawner._mproxy_set_total(-2)
	return [spawner._mproxy_get_speed(), spawner._mproxy_get_total()]
"""
	typed.reload()
	check_equal("typed calls store their values", typed.store(spawner), [4.5, -2])

	reference_counts(spawner)
	for object in made:
		object.free()
	made.clear()


func same(got: Variant, want: Variant) -> bool:
	return typeof(got) == typeof(want) and got == want


## The spawner holds exactly one reference on its worker scene while it stores it.
func reference_counts(spawner: Node) -> void:
	var scene := Scenes.worker_scene()
	var other := Scenes.worker_scene()
	spawner.workerScene = null
	var base := scene.get_reference_count()
	spawner.workerScene = scene
	check_equal("storing the scene takes one reference", scene.get_reference_count(), base + 1)
	spawner.workerScene = scene
	check_equal("storing it again keeps one", scene.get_reference_count(), base + 1)
	spawner.workerScene = other
	check_equal("storing another scene lets the first go", scene.get_reference_count(), base)
	spawner.workerScene = scene
	var gradient := Gradient.new()
	var gradient_base := gradient.get_reference_count()
	expect_stderr("Unable to set `workerScene`, argument is not PackedScene")
	spawner.workerScene = gradient
	check("a refused resource takes no reference and keeps the scene",
			gradient.get_reference_count() == gradient_base and scene.get_reference_count() == base + 1)
	spawner.workerScene = null
	check_equal("clearing lets it go", scene.get_reference_count(), base)
	spawner.workerScene = scene
	made.erase(spawner)
	spawner.free()
	check_equal("freeing the spawner lets it go", scene.get_reference_count(), base)
