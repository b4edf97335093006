## What the engine's own class database shows of the three classes: parents, methods with their
## flags, arguments and return values, properties with their full PropertyInfo, the signal, and
## the defaults of a new instance.
extends "res://lib/engine_test.gd"

const NONE := {"name": "", "class_name": &"", "type": TYPE_NIL, "hint": PROPERTY_HINT_NONE,
		"hint_string": "", "usage": PROPERTY_USAGE_DEFAULT}


## class_name is the class of an object value, as typed GDScript and the help read it, and
## empty for a number.
func spawner_property(name: String, type: int, value_class: StringName, hint: int, hint_string: String) -> Dictionary:
	return {"name": name, "class_name": value_class, "type": type, "hint": hint,
			"hint_string": hint_string, "usage": PROPERTY_USAGE_DEFAULT}


## A method as class_get_method_list reports it, without its id.
func method(name: String, args: Array, returned: Dictionary) -> Dictionary:
	return {"name": name, "args": args, "default_args": [], "flags": METHOD_FLAGS_DEFAULT,
			"return": returned}


func without_ids(list: Array) -> Array:
	var result := []
	for entry: Dictionary in list:
		var copy := entry.duplicate(true)
		copy.erase("id")
		result.append(copy)
	return result


func run() -> void:
	check_equal("the extension is loaded", GDExtensionManager.get_loaded_extensions(),
			PackedStringArray(["res://addons/quillmoor/quillmoor.gdextension"]))

	var properties := [
		spawner_property("playground", TYPE_OBJECT, &"Playground", PROPERTY_HINT_NODE_TYPE, "Playground"),
		spawner_property("tilemap", TYPE_OBJECT, &"TileMapLayer", PROPERTY_HINT_NODE_TYPE, "TileMapLayer"),
		spawner_property("workerScene", TYPE_OBJECT, &"PackedScene", PROPERTY_HINT_NONE, ""),
		spawner_property("speed", TYPE_FLOAT, &"", PROPERTY_HINT_NONE, ""),
		spawner_property("total", TYPE_INT, &"", PROPERTY_HINT_NONE, ""),
	]
	var spawner_methods := []
	for property: Dictionary in properties:
		spawner_methods.append(method("_mproxy_get_" + property.name, [], property))
		spawner_methods.append(method("_mproxy_set_" + property.name, [property], NONE))
	spawner_methods.append(method("toto", [], NONE))

	# class, parent, methods, properties, signals
	var classes := [
		["Playground", &"Node2D", [method("onWheatCollected", [], NONE)], [], []],
		["Spawner", &"Node2D", spawner_methods, properties, []],
		["Worker", &"CharacterBody2D", [], [], [method("wheatCollected", [], NONE)]],
	]
	for row: Array in classes:
		var name: String = row[0]
		check("%s is an instantiable engine class" % name,
				ClassDB.class_exists(name) and ClassDB.can_instantiate(name) and ClassDB.is_class_enabled(name))
		check_equal("%s parent" % name, ClassDB.get_parent_class(name), row[1])
		check_equal("%s methods" % name, without_ids(ClassDB.class_get_method_list(name, true)), row[2])
		check_equal("%s properties" % name, ClassDB.class_get_property_list(name, true), row[3])
		check_equal("%s signals" % name, without_ids(ClassDB.class_get_signal_list(name, true)), row[4])

	# property, default as the class database reports it, and as a new instance reads it
	var spawner: Node = ClassDB.instantiate("Spawner")
	for row: Array in [["playground", null], ["tilemap", null], ["workerScene", null], ["speed", 0.15], ["total", 20]]:
		check_equal("default %s" % row[0], ClassDB.class_get_property_default_value(&"Spawner", row[0]), row[1])
		check_equal("new spawner %s" % row[0], spawner.get(row[0]), row[1])
		check_equal("new spawner getter %s" % row[0], spawner.call("_mproxy_get_" + row[0]), row[1])
	check_equal("the getters ignore arguments", spawner.call("_mproxy_get_total", 5, "x"), 20)
	spawner.free()

	# The classes keep the engine's own classes: a Worker is a CharacterBody2D to a script.
	var worker: Node = ClassDB.instantiate("Worker")
	check("a new Worker is a CharacterBody2D", worker is CharacterBody2D and worker.is_class("Worker"))
	check("a new Worker has the signal", worker.has_signal("wheatCollected"))
	check_equal("Worker exposes no properties of its own", worker.get_property_list().filter(
			func(p): return p.class_name == &"Worker"), [])
	worker.free()
