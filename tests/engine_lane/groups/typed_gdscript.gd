## Typed GDScript, as most Godot 4 code is written, against the three classes: a script that
## types the spawner and each of its properties by its value's class must parse and run, and
## every class prints as the engine's own nodes do.
extends "res://lib/engine_test.gd"

# Compiled at run time: the project's own scripts are parsed on import, before the library is
# loaded, where a user's editor would already know the classes.
const TYPED := """
extends RefCounted

func assign_and_read(pg: Playground, layer: TileMapLayer, scene: PackedScene) -> Array:
	var s: Spawner = Spawner.new()
	s.playground = pg
	s.tilemap = layer
	s.workerScene = scene
	s.speed = 0.5
	s.total = 3
	var read_playground: Playground = s.playground
	var read_tilemap: TileMapLayer = s.tilemap
	var read_scene: PackedScene = s.workerScene
	var read_speed: float = s.speed
	var read_total: int = s.total
	s.free()
	return [read_playground, read_tilemap, read_scene, read_speed, read_total]


func worker_signal() -> Signal:
	var w: Worker = Worker.new()
	var delivered: Signal = w.wheatCollected
	w.free()
	return delivered
"""


func run() -> void:
	check_prints()
	var script := GDScript.new()
	script.source_code = TYPED
	if not check_equal("the typed script parses", script.reload(), OK):
		return
	var typed: RefCounted = script.new()
	var playground: Node = ClassDB.instantiate("Playground")
	var layer := TileMapLayer.new()
	var scene := PackedScene.new()
	check_equal("typed reads give back what was assigned", typed.assign_and_read(playground, layer, scene),
			[playground, layer, scene, 0.5, 3])
	check_equal("a typed Worker has its signal", typed.worker_signal().get_name(), &"wheatCollected")
	playground.free()
	layer.free()


## The engine prints a node as "Name:<Class#id>", or "<Class#id>" while it has no name; a
## Node2D, printed by the engine itself, is the yardstick.
func check_prints() -> void:
	for name in ["Node2D", "Playground", "Spawner", "Worker"]:
		var node: Node = ClassDB.instantiate(name)
		var object := "<%s#%d>" % [name, node.get_instance_id()]
		check_equal("%s prints as an engine node without a name" % name, str(node), object)
		node.name = "Farm hand"
		check_equal("%s prints as an engine node with a name" % name, str(node), "Farm hand:" + object)
		check_equal("%s in an array prints the same" % name, str([node]), "[Farm hand:%s]" % object)
		node.free()
