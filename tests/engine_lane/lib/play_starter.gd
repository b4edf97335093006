## Run with --script by fresh.py in a project that holds only the package: plays the starter's
## example scene from the addon as the game's scene for 30 simulated seconds, counts the
## deliveries of every worker its spawner makes, and prints its result lines.
extends SceneTree

const EXAMPLE := "res://addons/quillmoor/starter/example.tscn"
const FRAMES := 30 * 60

var workers := 0
var deliveries := 0
var ticks := 0


func _initialize() -> void:
	node_added.connect(_on_node_added)
	var error := change_scene_to_file(EXAMPLE)
	if error != OK:
		print("not ok the starter's example scene loads - error %d" % error)
		quit(1)


# Extension classes are named by string, as in every script of the lane.
func _on_node_added(node: Node) -> void:
	if node.is_class("Worker"):
		workers += 1
		node.wheatCollected.connect(func() -> void: deliveries += 1)


func _physics_process(_delta: float) -> bool:
	ticks += 1
	if ticks < FRAMES:
		return false
	var spawner := current_scene.get_node("Spawner")
	var total: Label = current_scene.get_node("CanvasLayer/Total")
	check("its spawner made its %d workers" % spawner.total, workers == spawner.total, "%d workers" % workers)
	check("its workers delivered wheat within 30 s", deliveries > 0, "no delivery")
	check("its Total label shows each delivery", total.text == str(deliveries),
			"Total reads %s, %d deliveries" % [total.text, deliveries])
	return true


func check(name: String, passed: bool, why: String) -> void:
	print("ok %s" % name if passed else "not ok %s - %s" % [name, why])
