## run: -e --quit-after 4000 res://scenes/editor.tscn
## timeout: 120
##
## The classes in the editor: scenes/editor.tscn is opened with this script on its Probe node.
## After a while the probe looks at the edited scene: nothing ran (no spawning, no label written,
## no worker started), while the spawner's properties still read and write.
@tool
extends Node

const WAIT_FRAMES := 120

var frames := 0
var held_item_changes := 0


func _ready() -> void:
	if not Engine.is_editor_hint():
		return
	get_parent().get_node("Worker/HeldItem").visibility_changed.connect(func() -> void: held_item_changes += 1)
	for line in ["Spawner ready", "in task", "Spawn"]:
		print("forbid-stdout ", line)


func _process(_delta: float) -> void:
	if not Engine.is_editor_hint():
		return
	frames += 1
	if frames == WAIT_FRAMES:
		look()
		# Done: the editor quits now. --quit-after counts from the editor's start, and a busy
		# machine's first scan of the project can take most of a fixed count of frames.
		get_tree().quit()


func check(name: String, passed: bool, why := "failed") -> void:
	print("ok " + name if passed else "not ok %s - %s" % [name, why])


func look() -> void:
	var scene := get_parent()
	check("the probe runs in the editor, in the edited scene",
			scene.is_class("Playground") and scene == get_tree().edited_scene_root)
	check("the time label keeps its scene text", scene.get_node("CanvasLayer/Test").text == "scene text",
			scene.get_node("CanvasLayer/Test").text)
	check("the count label keeps its scene text", scene.get_node("CanvasLayer/Total").text == "scene text")
	var workers := scene.get_children().filter(func(node): return node.is_class("Worker"))
	check("the spawner added no worker", workers.size() == 1, "%d workers" % workers.size())
	var worker: Node = scene.get_node("Worker")
	check("the placed worker did not start", worker.get_node("Area2D").area_entered.get_connections().is_empty()
			and worker.position == Vector2(10, 20), "position %s" % worker.position)
	check("the placed worker's physics tick did not run", held_item_changes == 0,
			"its held item changed visibility %d times: a running worker shows or hides it at every arrival"
			% held_item_changes)

	var spawner: Node = scene.get_node("Spawner")
	check("the spawner's properties read as the scene stored them", spawner.speed == 0.01 and spawner.total == 3
			and spawner.workerScene is PackedScene and spawner.playground == scene
			and spawner.tilemap == scene.get_node("TileMapLayer"))
	spawner.speed = 2.5
	spawner.total = 7
	print("expect-stderr Unable to set `total`, argument is not Int")
	spawner.total = 1.5
	spawner.tilemap = null
	check("the spawner's properties write", spawner.speed == 2.5 and spawner.total == 7 and spawner.tilemap == null)
	spawner.speed = 0.01
	spawner.total = 3
	spawner.tilemap = scene.get_node("TileMapLayer")
