## project: demo
## timeout: 120
##
## demo/ as shipped, played for 30 simulated seconds (and on to 60 for deliveries): what it
## prints, where each worker starts, the deliveries against the Total label, the walking speed.
extends "res://lib/engine_test.gd"

const Seconds = preload("res://lib/seconds.gd")
const SECONDS := 30
const SPEED := 40.0

var spawner: Node
var starts_at_spawner := 0
var starts_elsewhere: Array[String] = []
var workers: Array[Node] = []
var deliveries := 0
var last_positions := {}
var walking_ticks := 0
var free_ticks := 0
var touched := {}
var free_speeds: Array[float] = []
var wrong_velocity: Array[String] = []


func run() -> void:
	expect_stdout("Spawner ready")
	expect_stdout("in task")
	for i in 20:
		expect_stdout("Spawn")

	var scene: Node = load("res://main.tscn").instantiate()
	spawner = scene.get_node("Spawner")
	scene.child_entered_tree.connect(_on_child_entered)
	physics_frame.connect(_on_physics_frame)
	root.add_child(scene)
	current_scene = scene

	var elapsed := 0.0
	for frame in SECONDS * 60:
		await process_frame
		elapsed += 1.0 / 60.0
	await process_frame  # the labels now show the 1800th frame

	check_equal("20 workers were added", workers.size(), 20)
	check("each worker started at the spawner, beside it", starts_at_spawner == 20 and starts_elsewhere.is_empty(),
			"%d at the spawner; %s" % [starts_at_spawner, ", ".join(starts_elsewhere)])
	var total: Label = scene.get_node("CanvasLayer/Total")
	check("deliveries from the signal equal the Total label",
			total.text == str(deliveries) or (deliveries == 0 and total.text == "0"),
			"%d deliveries, the label reads %s" % [deliveries, total.text])
	check_equal("the time label shows the 1801 frames", scene.get_node("CanvasLayer/Test").text,
			Seconds.text(elapsed + 1.0 / 60.0))
	check("a worker walking free moves at 40 px/s", free_ticks > 1000 and wrong_velocity.is_empty(),
			"%d of %d walking ticks free; %s" % [free_ticks, walking_ticks, ", ".join(wrong_velocity.slice(0, 5))])
	free_speeds.sort()
	var median: float = free_speeds[free_speeds.size() / 2] if not free_speeds.is_empty() else 0.0
	check("the median free tick moves 40/60 px", absf(median - SPEED) < 1e-2, "%.4f px/s" % median)

	# Long enough for every worker's first round trip: the count goes on matching the label.
	for frame in SECONDS * 60:
		await process_frame
	check("after 60 s there were deliveries, as many as the Total label shows",
			deliveries > 0 and total.text == str(deliveries),
			"%d deliveries, the label reads %s" % [deliveries, total.text])
	physics_frame.disconnect(_on_physics_frame)
	scene.free()


func _on_child_entered(node: Node) -> void:
	if not node.is_class("Worker"):
		return
	workers.append(node)
	# toto places the worker before it enters the tree, under the spawner's own parent.
	if node.position == spawner.position and node.get_parent() == spawner.get_parent():
		starts_at_spawner += 1
	else:
		starts_elsewhere.append("%s at %s" % [node.name, node.position])
	node.wheatCollected.connect(func(): deliveries += 1)


## Before each physics tick: what the last tick did to every worker. A worker that walked clear
## of the rocks (no contact in that tick or the one before, so no sliding and no floor snap)
## moved by its velocity, 40 px/s.
func _on_physics_frame() -> void:
	for worker: CharacterBody2D in workers:
		var position := worker.global_position
		var touching := worker.get_slide_collision_count() > 0 or worker.is_on_floor() or worker.is_on_wall() \
				or worker.is_on_ceiling()
		if last_positions.has(worker) and position != last_positions[worker]:
			walking_ticks += 1
			if not touching and not touched.get(worker, true):
				free_ticks += 1
				var speed: float = (position - last_positions[worker]).length() * 60.0
				free_speeds.append(speed)
				# The physics server may still nudge a body that grazes a rock by a few
				# thousandths of a pixel; the median below is exact.
				if absf(speed - SPEED) > 1.0 or absf(worker.velocity.length() - SPEED) > 1e-3:
					wrong_velocity.append("%s: moved %.4f px/s at a velocity of %.4f" % [
							worker.name, speed, worker.velocity.length()])
		last_positions[worker] = position
		touched[worker] = touching
