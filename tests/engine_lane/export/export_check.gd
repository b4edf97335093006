## The check inside an exported demo: export.py adds this script to the export's copy of the
## project as an autoload. It counts the workers the spawner makes and the deliveries each one
## reports, and when the game ends (--quit-after) reads the scoreboard and prints result lines.
##
## A release export runs GDScript without its debug checks: a call on a null value crashes the
## game instead of reporting a script error, so every node is tested before it is used.
extends Node

const WORKERS := 20  # the demo spawner's `total`

var workers := 0
var deliveries := 0
var playground: Node


func _enter_tree() -> void:
	get_tree().node_added.connect(_on_node_added)
	_check_refused_setter()


func _on_node_added(node: Node) -> void:
	if node.is_class("Playground"):
		playground = node
	elif node.is_class("Worker"):
		workers += 1
		node.connect("wheatCollected", _on_wheat_collected)


func _on_wheat_collected() -> void:
	deliveries += 1


# The main scene leaves the tree before the autoloads do, and is freed only after them.
func _exit_tree() -> void:
	var total: Label = null
	if playground:
		total = playground.get_node_or_null("CanvasLayer/Total") as Label
	var shown := total.text if total else "(no CanvasLayer/Total label)"
	print("export check: %d workers, %d deliveries, Total reads \"%s\"" % [workers, deliveries, shown])
	report(workers == WORKERS, "the spawner made %d workers" % WORKERS, "it made %d" % workers)
	report(deliveries > 0, "the workers delivered wheat", "no delivery")
	report(total != null and shown == str(deliveries), "the scoreboard counted every delivery",
			"Total reads \"%s\" after %d deliveries" % [shown, deliveries])


# The setters' refusal message is the library's own printerr, which a release build keeps.
func _check_refused_setter() -> void:
	var spawner: Object = ClassDB.instantiate("Spawner")
	if spawner == null:
		report(false, "a refused setter value is reported", "no Spawner class")
		return
	print("expect-stderr Unable to set `speed`, argument is not Double")
	spawner.set("speed", "fast")
	report(spawner.get("speed") == 0.15, "a refused setter value is reported and not stored",
			"speed is %s" % spawner.get("speed"))
	spawner.free()


func report(passed: bool, name: String, why: String) -> void:
	print("ok %s" % name if passed else "not ok %s - %s" % [name, why])
