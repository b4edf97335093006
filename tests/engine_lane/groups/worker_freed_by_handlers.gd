## project: demo
## run: --script res://groups/worker_freed_by_handlers.gd -- area_entered
## run: --script res://groups/worker_freed_by_handlers.gd -- area_exited
## run: --script res://groups/worker_freed_by_handlers.gd -- area_entered_by_hand area_exited_by_hand
## run: --script res://groups/worker_freed_by_handlers.gd -- waypoint_reached path_changed
## run: --script res://groups/worker_freed_by_handlers.gd -- navigation_finished target_reached
## run: --script res://groups/worker_freed_by_handlers.gd -- wheatCollected
## run: --script res://groups/worker_freed_by_handlers.gd -- child_entered_tree visibility_changed
## run: --script res://groups/worker_freed_by_handlers.gd -- tree_exiting timeout
## timeout: 300
## The demo farm with a hostile handler: on a signal the workers listen to, emit or set off, it
## frees the worker, one of its children, another worker, the spawner, the tile map or the whole
## scene. Every case is played twice, each in an engine of its own (a crash ends only that one):
## with the extension's workers and with the benchmark's GDScript worker (lib/gd_worker.gd, a
## link to bench/in_godot/gd_worker.gd, on the demo's own worker scene). The extension's run must
## end, and report no engine message that the GDScript run does not report too: where the
## GDScript worker runs clean, so does the extension's. A case on which the engine itself
## crashes with the GDScript worker as well is an engine fault, listed in ENGINE_FAULTS and in
## README.md, and skipped.
extends "res://lib/engine_test.gd"

const ChildEngine = preload("res://lib/child_engine.gd")
const GdFarm = preload("res://lib/gd_farm.gd")

const EXTENSION := "extension"
const GDSCRIPT := "gdscript"
const WORKER_VICTIMS: Array[String] = ["worker", "area", "agent", "held item", "spawner", "tile map", "scene"]
const AREA_VICTIMS: Array[String] = ["worker", "area", "agent", "held item", "other worker", "other area",
	"spawner", "tile map", "scene"]

## The table: for each signal, the node that emits it and the victims its hostile handler frees.
## The emitter is a child of a worker (connected before the worker's own handlers), the worker,
## the farm's root, or a timer that runs out in the same frame as the spawner's, just before it.
## The by-hand rows emit the area's signals with a value that no longer holds an object.
const CASES := {
	"area_entered": ["Area2D", AREA_VICTIMS],
	"area_exited": ["Area2D", AREA_VICTIMS],
	"area_entered_by_hand": ["Area2D", ["freed Area2D", "freed Node"]],
	"area_exited_by_hand": ["Area2D", ["freed Area2D", "freed Node"]],
	"waypoint_reached": ["NavigationAgent2D", WORKER_VICTIMS],
	"path_changed": ["NavigationAgent2D", WORKER_VICTIMS],
	"navigation_finished": ["NavigationAgent2D", WORKER_VICTIMS],
	"target_reached": ["NavigationAgent2D", WORKER_VICTIMS],
	"wheatCollected": [".", WORKER_VICTIMS],
	"child_entered_tree": ["farm", WORKER_VICTIMS],
	"visibility_changed": ["HeldItem", WORKER_VICTIMS],
	"tree_exiting": ["Area2D", WORKER_VICTIMS],
	"timeout": ["timer", WORKER_VICTIMS],
}

## Cases on which Godot itself crashes with the GDScript worker as well: [signal, victim, the
## oldest engine they are left out on, why]. README.md, "Engine faults", has the smallest
## reproduction of each kind. On 4.3 the agent's fault after waypoint_reached crashed the
## GDScript worker's runs and, once in many, the extension's: the case is left out everywhere.
const PHYSICS_CALLBACK := "the area's body is freed inside the physics server's report"
const BUSY_PARENT := "a node is freed while its parent is busy adding or removing a child"
const AGENT_GOES_ON := "the navigation agent goes on with its state after the handler freed it"
const TICK_GOES_ON := "the scene is freed in the middle of the physics tick"
const ENGINE_FAULTS := [
	["area_entered", "worker", [4, 3], PHYSICS_CALLBACK],
	["area_entered", "scene", [4, 3], PHYSICS_CALLBACK],
	["area_exited", "worker", [4, 3], PHYSICS_CALLBACK],
	["area_exited", "scene", [4, 3], PHYSICS_CALLBACK],
	["child_entered_tree", "worker", [4, 3], BUSY_PARENT],
	["tree_exiting", "worker", [4, 3], BUSY_PARENT],
	["tree_exiting", "agent", [4, 3], BUSY_PARENT],
	["tree_exiting", "held item", [4, 3], BUSY_PARENT],
	["tree_exiting", "spawner", [4, 3], BUSY_PARENT],
	["tree_exiting", "tile map", [4, 3], BUSY_PARENT],
	["tree_exiting", "scene", [4, 3], BUSY_PARENT],
	["waypoint_reached", "worker", [4, 3], AGENT_GOES_ON],
	["waypoint_reached", "scene", [4, 3], AGENT_GOES_ON],
	["path_changed", "worker", [4, 3], AGENT_GOES_ON],
	["path_changed", "scene", [4, 3], AGENT_GOES_ON],
	["target_reached", "worker", [4, 3], AGENT_GOES_ON],
	["target_reached", "scene", [4, 3], AGENT_GOES_ON],
	["navigation_finished", "scene", [4, 3], AGENT_GOES_ON],
	["visibility_changed", "scene", [4, 3], TICK_GOES_ON],
	["wheatCollected", "scene", [4, 3], TICK_GOES_ON],
]
## The same fault on Godot for Windows, from 4.3 on: the engine reads the agent's freed path there
## too, and where the Linux engine reads stale memory and goes on, the Windows one crashes, with
## the extension's worker and with the GDScript one, in about half the runs.
const WINDOWS_ENGINE_FAULTS := [
	["waypoint_reached", "worker", [4, 3], AGENT_GOES_ON + " (Godot for Windows)"],
]
## In the lane's ASan row (a Godot built with use_asan=yes): a handler that frees the object
## emitting its signal (its own or its parent's) leaves the engine's emission writing into freed
## memory once the handler returns. The stock engines survive it with their message; AddressSanitizer
## stops the process, with the GDScript worker as with the extension's, or with no extension at all
## (README.md, "Engine faults"). The GDScript worker escapes it only where the engine refuses the
## free, a worker that runs a script being locked.
const EMITTER_FREED := "the engine writes into the emitter after the handler freed it, a use after free that AddressSanitizer stops"
const SANITIZER_ENGINE_FAULTS := [
	["area_exited", "other worker", [4, 3], EMITTER_FREED],
	["area_exited", "other area", [4, 3], EMITTER_FREED],
	["waypoint_reached", "worker", [4, 3], EMITTER_FREED],
	["navigation_finished", "worker", [4, 3], EMITTER_FREED],
	["visibility_changed", "worker", [4, 3], EMITTER_FREED],
]

## The engine's own answers to the handler's free, whichever worker runs: it refuses to free an
## object that is running a script or an engine call, and reports an emitter freed mid-emission.
## Which of the two a case gets depends on how the worker was called, not on what it does after.
const FREE_REPORTS: Array[String] = [
	"was freed or unreferenced while a signal is being emitted from it",
	"Object is locked and can't be freed.",
	"Attempted to free a locked object (calling or emitting).",
]

const SETTLE_FRAMES := 120 # played after the handler ran, for the aftermath to show
const TRIGGER_FRAMES := 3600 # the most a case waits for its signal
const CRASH_RUNS := 3 # a crash may be intermittent: a case that crashes once is run again

var kind := ""
var signal_name := ""
var victim := ""
var farm: Node
var gd_worker_scene: PackedScene
var triggered := false
var first_worker: Node
var spawning := true
var spawn_loop_running := false


func run() -> void:
	var args := OS.get_cmdline_user_args()
	if args.size() == 4 and args[0] == "case":
		await play_case(args[1], args[2], args[3])
	else:
		for name in args:
			judge_signal(name)


# The driver: both kinds of each case, each in a child engine, compared.

func judge_signal(name: String) -> void:
	for target: String in CASES[name][1]:
		var case_name := "%s frees the %s" % [name, target]
		var fault := engine_fault(name, target)
		if not fault.is_empty():
			print("skip %s - an engine fault on Godot %s: %s" % [case_name, version_text(), fault])
			continue
		var extension := play_child(EXTENSION, name, target)
		var gdscript := play_child(GDSCRIPT, name, target)
		if extension.crashed:
			for again in CRASH_RUNS - 1:
				if gdscript.crashed:
					break
				gdscript = play_child(GDSCRIPT, name, target)
		print("table %s | extension: %s | gdscript: %s" % [case_name, outcome(extension), outcome(gdscript)])
		check(case_name + ": the extension's workers play it to the end", extension.finished,
				"%s; the GDScript worker: %s" % [outcome(extension), outcome(gdscript)])
		check(case_name + ": the GDScript worker's run sets it off too", gdscript.triggered, outcome(gdscript))
		var extra: Array[String] = []
		for message: String in extension.messages:
			if message not in gdscript.messages and not FREE_REPORTS.any(func(report: String) -> bool: return message.contains(report)):
				extra.append(message)
		check(case_name + ": the extension reports nothing the GDScript worker does not", extra.is_empty(),
				" | ".join(extra))


func engine_fault(name: String, target: String) -> String:
	var info := Engine.get_version_info()
	var faults: Array = ENGINE_FAULTS.duplicate()
	if OS.get_name() == "Windows":
		faults.append_array(WINDOWS_ENGINE_FAULTS)
	if OS.get_environment("QUILLMOOR_LANE_SANITIZERS") == "1":
		faults.append_array(SANITIZER_ENGINE_FAULTS)
	for fault: Array in faults:
		var since: Array = fault[2]
		var reached: bool = info.major > since[0] or (info.major == since[0] and info.minor >= since[1])
		if fault[0] == name and fault[1] == target and reached:
			return fault[3]
	return ""


func version_text() -> String:
	var info := Engine.get_version_info()
	return "%d.%d.%s" % [info.major, info.minor, info.status]


func play_child(worker_kind: String, name: String, target: String) -> Dictionary:
	var arguments: Array[String] = ["--fixed-fps", "60", "--script", "res://groups/worker_freed_by_handlers.gd",
		"--", "case", worker_kind, name, target]
	var result := ChildEngine.run(arguments)
	var lines: PackedStringArray = result.lines
	var messages: Array[String] = []
	for line in ChildEngine.faults(lines):
		var message := normalized(line)
		if message not in messages:
			messages.append(message)
	var crashed: bool = result.code != 0 or messages.any(func(message: String) -> bool:
			return message.begins_with("handle_crash") or message.contains("Program crashed"))
	if crashed and worker_kind == EXTENSION:
		# What the crashed child printed last (a crash report, a sanitizer's), for the lane's log.
		for line in lines.slice(-30):
			print("  child %s %s %s| %s" % [worker_kind, name, target, line])
	return {
		"crashed": crashed, "code": result.code, "messages": messages,
		"triggered": lines.has("case: triggered"),
		"finished": lines.has("case: triggered") and lines.has("case: done") and not crashed,
	}


# Ids and addresses differ from run to run.
func normalized(line: String) -> String:
	var digits := RegEx.create_from_string("[0-9]+")
	return digits.sub(line.strip_edges(), "#", true)


func outcome(result: Dictionary) -> String:
	if result.crashed:
		return "crashed (exit %d)" % result.code
	if not result.triggered:
		return "never set off"
	if result.messages.is_empty():
		return "clean"
	return "engine messages: " + " | ".join(result.messages)


# A child engine: one case with one kind of worker.

func play_case(worker_kind: String, name: String, target: String) -> void:
	kind = worker_kind
	signal_name = name
	victim = target
	seed(1)
	farm = load("res://main.tscn").instantiate()
	var spawner: Node = farm.get_node("Spawner")
	if kind == GDSCRIPT:
		gd_worker_scene = GdFarm.worker_scene()
		spawner.workerScene = null # it keeps its timer running, and spawns nothing
	farm.child_entered_tree.connect(_on_farm_child_entered)
	if signal_name == "timeout":
		start_hostile_timer(spawner.speed, 6)
	root.add_child(farm)
	if kind == GDSCRIPT:
		spawn_gdscript_workers(spawner.speed, spawner.total)
	var waited := 0
	while not triggered and waited < TRIGGER_FRAMES:
		await physics_frame
		waited += 1
		if signal_name.ends_with("_by_hand") and worker_count() >= 2:
			emit_by_hand()
		if signal_name == "tree_exiting" and waited == 180 and is_instance_valid(first_worker):
			first_worker.get_parent().remove_child(first_worker)
	if triggered:
		await frames(SETTLE_FRAMES)
	spawning = false
	while spawn_loop_running:
		await process_frame
	if is_instance_valid(farm):
		farm.free()
	if is_instance_valid(first_worker):
		first_worker.free() # removed from the tree by the tree_exiting case
	await frames(20)
	print("case: done")


## The spawner's cycle for GDScript workers: one each period, beside the spawner, wired to the
## scoreboard once it has entered the tree; it stops when the spawner is gone.
func spawn_gdscript_workers(period: float, count: int) -> void:
	spawn_loop_running = true
	for i in count:
		await create_timer(period, true, false, false).timeout
		if not spawning or not is_instance_valid(farm) or not farm.has_node("Spawner"):
			break
		var spawner: Node2D = farm.get_node("Spawner")
		var worker: Node2D = gd_worker_scene.instantiate()
		worker.position = spawner.position
		worker.tilemap = spawner.tilemap
		spawner.get_parent().add_child.call_deferred(worker)
		await process_frame
		if is_instance_valid(worker) and worker.is_inside_tree() and is_instance_valid(farm):
			worker.wheatCollected.connect(farm.onWheatCollected)
		elif is_instance_valid(worker) and not worker.is_inside_tree():
			worker.free()
	spawn_loop_running = false


func is_worker(node: Node) -> bool:
	return node is CharacterBody2D and node.has_node("Area2D")


func worker_count() -> int:
	if not is_instance_valid(farm):
		return 0
	return farm.get_children().filter(is_worker).size()


# Every worker gets the hostile handler as it enters the tree, before its _ready connects its own.
func _on_farm_child_entered(node: Node) -> void:
	if not is_worker(node):
		return
	if first_worker == null:
		first_worker = node
	var emitter: String = CASES[signal_name][0]
	if emitter == "farm":
		if worker_count() >= 3:
			hostile(node)
		return
	if emitter == "timer" or signal_name.ends_with("_by_hand"):
		return
	var source := node if emitter == "." else node.get_node(emitter)
	source.connect(signal_name, func(argument: Variant = null) -> void: hostile(node, argument))


func start_hostile_timer(period: float, cycles: int) -> void:
	var timer := create_timer(period, true, false, false)
	timer.timeout.connect(func() -> void:
		if cycles > 1:
			start_hostile_timer(period, cycles - 1)
		elif is_instance_valid(first_worker):
			hostile(first_worker))


func emit_by_hand() -> void:
	var area: Area2D = first_worker.get_node("Area2D")
	var gone: Node = Area2D.new() if victim == "freed Area2D" else Node.new()
	gone.free()
	set_off()
	area.emit_signal(signal_name.trim_suffix("_by_hand"), gone)


# Said at once: an engine that crashes right after has still been set off.
func set_off() -> void:
	triggered = true
	print("case: triggered")


func hostile(worker: Node, argument: Variant = null) -> void:
	if triggered:
		return
	set_off()
	var target: Node = null
	match victim:
		"worker":
			target = worker
		"area":
			target = worker.get_node_or_null("Area2D")
		"agent":
			target = worker.get_node_or_null("NavigationAgent2D")
		"held item":
			target = worker.get_node_or_null("HeldItem")
		"other worker":
			target = argument.get_parent() if argument is Node else null
		"other area":
			target = argument if argument is Node else null
		"spawner":
			target = farm.get_node_or_null("Spawner")
		"tile map":
			target = farm.get_node_or_null("TileMapLayer")
		"scene":
			target = farm
	if is_instance_valid(target):
		target.free()
