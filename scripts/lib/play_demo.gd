## Plays the demo for scripts/demo.sh: res://main.tscn with the spawner's settings from the command
## line, every worker's deliveries counted, and a summary when the time is up. Arguments after --:
## seconds, workers (the spawner's total, or "" for the scene's), speed (or ""), seed.
extends SceneTree

var frames_left := 0
var frames_played := 0
var deliveries := 0
var workers := 0
var started_usec := 0
var main: Node


func _initialize() -> void:
	var args := OS.get_cmdline_user_args()
	frames_left = roundi(float(args[0]) * 60.0)
	seed(int(args[3]))
	var scene := load("res://main.tscn") as PackedScene
	if scene == null:
		printerr("play_demo: res://main.tscn did not load")
		quit(1)
		return
	main = scene.instantiate()
	var spawner := main.get_node_or_null("Spawner")
	if spawner == null:
		printerr("play_demo: main.tscn has no Spawner")
		main.free()
		quit(1)
		return
	if not args[1].is_empty():
		spawner.total = int(args[1])
	if not args[2].is_empty():
		spawner.speed = float(args[2])
	main.child_entered_tree.connect(_on_child_entered)
	started_usec = Time.get_ticks_usec()
	root.add_child(main)


func _on_child_entered(node: Node) -> void:
	if node.is_class("Worker"):
		workers += 1
		node.connect("wheatCollected", func() -> void: deliveries += 1)


func _process(_delta: float) -> bool:
	if main == null:
		return true
	frames_played += 1
	if frames_played < frames_left:
		return false
	var wall := (Time.get_ticks_usec() - started_usec) / 1e6
	var simulated := frames_played / 60.0
	print("scene: res://main.tscn, seed %s" % OS.get_cmdline_user_args()[3])
	print("simulated: %.2f s" % simulated)
	print("frames: %d" % frames_played)
	print("workers: %d" % workers)
	print("deliveries: %d" % deliveries)
	for label in ["Test", "Total"]:
		var node := main.get_node_or_null("CanvasLayer/" + label)
		print("label %s: %s" % [label, JSON.stringify(node.text) if node is Label else "(none)"])
	print("wall time: %.3f s" % wall)
	if wall > 0.0:
		print("rate: %.1f simulated s per wall s" % (simulated / wall))
	main.free()
	main = null
	return true
