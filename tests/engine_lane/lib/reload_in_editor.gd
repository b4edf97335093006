## Run in the editor (-e --script) by groups/editor_reload.gd: reloads the library twice with
## GDExtensionManager and checks, after each reload, that the classes are there, that a
## Spawner kept its five property values, and that its method still works. Prints its result
## lines between the markers BEGIN and END, which the group holds clean.
extends SceneTree

const Scenes := preload("res://lib/scenes.gd")
const BEGIN := "editor reload: begin"
const END := "editor reload: end"
const EXTENSION := "res://addons/quillmoor/quillmoor.gdextension"

var parent: Node
var spawner: Node
var playground: Node
var tilemap: TileMapLayer
var worker_scene: PackedScene


func _initialize() -> void:
	_main()


func _main() -> void:
	# The editor finishes its start-up, scan and first layout before anything is reloaded.
	for i in 30:
		await process_frame
	print(BEGIN)
	make_spawner()
	for round in ["first reload", "second reload"]:
		var error := GDExtensionManager.reload_extension(EXTENSION)
		check(round + ": returns OK", error == GDExtensionManager.LOAD_STATUS_OK, "status %d" % error)
		for i in 3:
			await process_frame
		check_after_reload(round)
	print(END)
	parent.free()
	playground.free()
	tilemap.free()
	quit(0)


## A spawner under a plain parent, with all five properties away from their defaults.
func make_spawner() -> void:
	parent = Node.new()
	spawner = ClassDB.instantiate("Spawner")
	parent.add_child(spawner)
	playground = Scenes.playground()
	tilemap = TileMapLayer.new()
	worker_scene = Scenes.worker_scene()
	spawner.playground = playground
	spawner.tilemap = tilemap
	spawner.workerScene = worker_scene
	spawner.speed = 0.75
	spawner.total = 7


func check_after_reload(round: String) -> void:
	for name in ["Playground", "Spawner", "Worker"]:
		check("%s: %s exists" % [round, name], ClassDB.class_exists(name))
	check("%s: the spawner is still a Spawner" % round, spawner.get_class() == "Spawner", spawner.get_class())
	var kept := {"playground": playground, "tilemap": tilemap, "workerScene": worker_scene, "speed": 0.75,
			"total": 7}
	for property in kept:
		var value = spawner.get(property)
		check("%s: Spawner keeps %s" % [round, property],
				typeof(value) == typeof(kept[property]) and value == kept[property],
				"reads %s (%s)" % [value, type_string(typeof(value))])
	# toto finds the reloaded playground and makes a Worker of a new instance.
	var before := parent.get_child_count()
	spawner.toto()
	var added := parent.get_child(parent.get_child_count() - 1) if parent.get_child_count() > before else null
	check("%s: toto adds a worker wired to the playground" % round,
			added != null and added.get_class() == "Worker"
			and added.is_connected("wheatCollected", Callable(playground, "onWheatCollected")),
			"added %s" % [added.get_class() if added else "nothing"])


func check(name: String, passed: bool, why := "failed") -> void:
	print(("ok " if passed else "not ok ") + name + ("" if passed else " - " + why))
