## project: demo
## run: --script res://groups/spawner_user_code.gd -- instantiate logger
## run: --script res://groups/spawner_user_code.gd -- reentered
## run: --script res://groups/spawner_user_code.gd -- outside_tree
## run: --script res://groups/spawner_user_code.gd -- incoming
## run: --script res://groups/spawner_user_code.gd -- subclasses
## timeout: 300
## The spawner with user code inside its own engine calls: a script's _init inside instantiate()
## that frees it, a logger that frees it as it prints, a connection that calls toto again inside
## toto, a ready outside the tree, helpers that take its incoming connections for its own. Every
## case is played twice, each in an engine of its own (a crash ends only that one): with the
## extension's farm and with the same farm on the GDScript spawner, scoreboard and worker
## (lib/gd_farm.gd). The extension's run must play to the end, report exactly the messages its
## row names, and show the outcome its row names. The subclasses run checks what extending
## the classes in GDScript does.
extends "res://lib/engine_test.gd"

const ChildEngine = preload("res://lib/child_engine.gd")
const GdFarm = preload("res://lib/gd_farm.gd")

const EXTENSION := "extension"
const GDSCRIPT := "gdscript"

const REFUSED := "toto refused: 64 calls of toto are already running one inside another, the limit."
const OUTSIDE := "is outside the scene tree, with no timer to wait on for its next worker: its spawning ends."
const BUSY := "Parent node is busy setting up children, `add_child()` failed."

## The table: for each case, its attack (the `## run:` arguments), the engine messages the
## extension's run must report (a part of each, and how often), and what it must show besides
## (the child's `case:` values; "spawns" and "spawns after" count the "Spawn" lines in all and
## after the attack; "= gdscript" asks for the GDScript farm's value).
const CASES := {
	"a worker scene's _init frees the spawner inside instantiate()": {
		"attack": "instantiate", "messages": {},
		"results": {"spawner freed": "yes", "workers": "1", "spawns after": "0"},
	},
	"a logger frees the spawner at a later cycle's Spawn": {
		"attack": "logger", "line": "Spawn", "nth": 3, "messages": {},
		"results": {"spawner freed": "yes", "workers": "1", "spawns after": "0"},
	},
	# Both left out as engine faults (ENGINE_FAULTS).
	"a logger frees the spawner at the first Spawn, in its _ready": {
		"attack": "logger", "line": "Spawn", "nth": 1, "messages": {}, "results": {},
	},
	"a logger frees the spawner at Spawner ready": {
		"attack": "logger", "line": "Spawner ready", "nth": 1, "messages": {}, "results": {},
	},
	"a scene file connects the farm's child_entered_tree to toto": {
		"attack": "scene file", "messages": {BUSY: 3, REFUSED: 1},
		"results": {"workers": "64", "spawns": "1"},
	},
	"the running farm's child_entered_tree connected to toto, unbound": {
		"attack": "reentered", "messages": {REFUSED: 1},
		"results": {"workers": "64", "spawns": "1"},
	},
	"readied outside the tree with a total of 1 << 62": {
		"attack": "outside_tree", "messages": {OUTSIDE: 1},
		"results": {"spawns": "1", "workers": "0"},
	},
	"its incoming connections while it waits": {
		"attack": "incoming", "messages": {},
		"results": {"incoming": "[]", "arrivals": "= gdscript"},
	},
	"a helper disconnects everything incoming": {
		"attack": "incoming", "helper": "disconnect", "messages": {},
		"results": {"arrivals": "= gdscript", "workers": "5"},
	},
	"a helper calls everything incoming": {
		"attack": "incoming", "helper": "call", "messages": {},
		"results": {"arrivals": "= gdscript", "workers": "5"},
	},
}

## The attacks each run's arguments name, by the attack of their rows.
const ATTACKS := {
	"instantiate": ["instantiate"], "logger": ["logger"], "reentered": ["scene file", "reentered"],
	"outside_tree": ["outside_tree"], "incoming": ["incoming"],
}

## Cases on which Godot itself crashes, with the reason. A node freed while its parent readies
## its children crashes the engine (README.md, "Engine faults", shows it with no extension):
## the extension's spawner prints its first lines in its _ready, as the engine readies the farm,
## and a free from the logger then goes through. A free of the GDScript spawner is refused
## there, as the engine locks an object while it runs a script's _ready.
const BUSY_PARENT := "the spawner is freed while its parent readies its children, which crashes Godot with any node that is not locked (the GDScript spawner is, inside its script's _ready)"
const ENGINE_FAULTS := {
	"a logger frees the spawner at the first Spawn, in its _ready": BUSY_PARENT,
	"a logger frees the spawner at Spawner ready": BUSY_PARENT,
}

const SETTLE_FRAMES := 60 # played after the last cycle, for the aftermath to show
const CASE_FRAMES := 240 # the most a case waits for its outcome
const REENTERED_FRAMES := 12 # played after a toto inside toto

var kind := ""
var row: Dictionary = {}
var farm: Node
var spawner: Node
var armed := false
var triggered := false
var instantiations := 0
var heard_lines := 0
var logger: Object
var frame := 0
var arrivals: Array[int] = []


func run() -> void:
	var args := OS.get_cmdline_user_args()
	if args.size() == 3 and args[0] == "case":
		await play_case(args[1], args[2])
		return
	if args == PackedStringArray(["subclasses"]):
		await subclasses()
		return
	for attack: String in args:
		for name: String in CASES:
			if CASES[name].attack in ATTACKS[attack]:
				judge(name)


# The driver: both farms of each case, each in a child engine, compared.

func judge(name: String) -> void:
	var case_row: Dictionary = CASES[name]
	if case_row.attack == "logger" and not OS.has_method("add_logger"):
		print("skip %s - OS.add_logger exists from Godot 4.5 on; this is %s" % [name, version_text()])
		return
	if ENGINE_FAULTS.has(name):
		print("skip %s - an engine fault on Godot %s: %s" % [name, version_text(), ENGINE_FAULTS[name]])
		return
	var extension := play_child(EXTENSION, name)
	var gdscript := play_child(GDSCRIPT, name)
	print("table %s | extension: %s | gdscript: %s" % [name, outcome(extension), outcome(gdscript)])
	check(name + ": the extension's farm plays it to the end", extension.finished,
			"%s; the GDScript farm: %s" % [outcome(extension), outcome(gdscript)])
	check(name + ": the GDScript farm's run sets it off too", gdscript.triggered, outcome(gdscript))
	var wanted: Dictionary = case_row.messages
	var counts := {}
	var unexpected: Array[String] = []
	for message: String in extension.messages:
		var known := false
		for part: String in wanted:
			if message.contains(part):
				counts[part] = counts.get(part, 0) + 1
				known = true
		if not known:
			unexpected.append(shown(message))
	var miscounted: Array[String] = []
	for part: String in wanted:
		if counts.get(part, 0) != wanted[part]:
			miscounted.append("%d x %s, expected %d" % [counts.get(part, 0), part, wanted[part]])
	check(name + ": the extension reports exactly its row's messages", unexpected.is_empty() and miscounted.is_empty(),
			" | ".join(unexpected + miscounted))
	for key: String in case_row.results:
		var want: String = case_row.results[key]
		if want == "= gdscript":
			want = gdscript.results.get(key, "nothing")
		check_equal("%s: %s" % [name, key], extension.results.get(key, "nothing"), want)


func version_text() -> String:
	var info := Engine.get_version_info()
	return "%d.%d.%s" % [info.major, info.minor, info.status]


func play_child(farm_kind: String, name: String) -> Dictionary:
	var arguments: Array[String] = ["--fixed-fps", "60", "--script", "res://groups/spawner_user_code.gd",
		"--", "case", farm_kind, name]
	var result := ChildEngine.run(arguments)
	var lines: PackedStringArray = result.lines
	var messages: Array[String] = []
	for line in ChildEngine.faults(lines):
		messages.append(line)
	# A sanitizer's report under the ASan engine, which the engine's own patterns do not match.
	for line in lines:
		if line.contains("AddressSanitizer") or line.contains("LeakSanitizer") or line.contains(": runtime error:"):
			messages.append(line.strip_edges())
	var crashed: bool = result.code != 0 or messages.any(func(message: String) -> bool:
			return message.begins_with("handle_crash") or message.contains("Program crashed") or message.contains("Sanitizer"))
	var results := {}
	for line in lines:
		if line.begins_with("case: ") and line.contains(" = "):
			var pair := line.trim_prefix("case: ").split(" = ", true, 1)
			results[pair[0]] = pair[1]
	results["spawns"] = str(lines.count("Spawn"))
	results["spawns after"] = str(count_after(lines, "case: triggered", "Spawn"))
	return {
		"crashed": crashed, "code": result.code, "messages": messages, "results": results,
		"triggered": lines.has("case: triggered"),
		"finished": lines.has("case: triggered") and lines.has("case: done") and not crashed,
	}


## How many lines are exactly line after the one that is exactly mark; 0 without mark.
func count_after(lines: PackedStringArray, mark: String, line: String) -> int:
	var start := lines.find(mark)
	if start < 0:
		return 0
	return lines.slice(start + 1).count(line)


## A child's message as this run prints it: run.py takes these words, anywhere in a line, for a
## fault of the run that prints them.
func shown(message: String) -> String:
	return message.replace("leaked at exit", "leaked, at exit").replace("Program crashed", "program crashed") \
			.replace("handle_crash", "handle crash")


# Ids and addresses differ from run to run.
func normalized(line: String) -> String:
	var digits := RegEx.create_from_string("[0-9]+")
	return digits.sub(line.strip_edges(), "#", true)


func outcome(result: Dictionary) -> String:
	var values: Array[String] = []
	for key: String in result.results:
		values.append("%s %s" % [key, result.results[key]])
	var messages: Array[String] = []
	for message: String in result.messages:
		var text := shown(normalized(message))
		if text not in messages:
			messages.append(text)
	var said := "no engine messages" if messages.is_empty() else " | ".join(messages.slice(0, 6))
	if messages.size() > 6:
		said += " | and %d more" % (messages.size() - 6)
	var how := "crashed (exit %d)" % result.code if result.crashed else ("never set off" if not result.triggered else "ends")
	return "%s; %s; %s" % [how, ", ".join(values), said]


# A child engine: one case on one farm.

func play_case(farm_kind: String, name: String) -> void:
	kind = farm_kind
	row = CASES[name]
	seed(1)
	match row.attack:
		"instantiate":
			await freed_inside_instantiate()
		"logger":
			await freed_by_logger()
		"scene file", "reentered":
			await reentered()
		"outside_tree":
			await readied_outside_tree()
		"incoming":
			await incoming_taken()
	print("case: workers = %d" % worker_count())
	print("case: spawner freed = %s" % ("no" if is_instance_valid(spawner) else "yes"))
	if is_instance_valid(farm):
		farm.free()
	if is_instance_valid(spawner):
		spawner.free()
	if logger != null:
		OS.call("remove_logger", logger)
	await frames(20)
	print("case: done")


## The demo's farm on this run's classes, from its main scene (the extension's) or rebuilt on
## the GDScript classes, its worker scene with extra as one more child of the worker's root.
func make_farm(extra: Node = null) -> void:
	if kind == EXTENSION:
		farm = load("res://main.tscn").instantiate()
		if extra != null:
			farm.get_node("Spawner").workerScene = GdFarm.extension_worker_scene(extra)
	else:
		farm = GdFarm.farm(GdFarm.worker_scene(extra))
	spawner = farm.get_node("Spawner")
	farm.child_entered_tree.connect(func(node: Node) -> void:
		if node is CharacterBody2D:
			arrivals.append(frame))


func play_frames(count: int) -> void:
	for i in count:
		await process_frame
		frame += 1


func worker_count() -> int:
	if not is_instance_valid(farm):
		return 0
	return farm.get_children().filter(func(node: Node) -> bool: return node is CharacterBody2D).size()


# Said at once: an engine that crashes right after has still been set off.
func set_off() -> void:
	triggered = true
	print("case: triggered")


func compiled(source: String) -> GDScript:
	var script := GDScript.new()
	script.source_code = source
	script.reload()
	return script


## A node of the worker scene frees the spawner from its _init, which runs inside instantiate().
func freed_inside_instantiate() -> void:
	var hostile := Node.new()
	hostile.name = "Hostile"
	hostile.set_script(compiled("extends Node\n\nfunc _init() -> void:\n\tEngine.get_main_loop().call(\"on_hostile_init\")\n"))
	make_farm(hostile) # the scene's copy is made of it, and frees it
	spawner.speed = 0.1
	spawner.total = 5
	armed = true
	root.add_child(farm)
	await play_frames(5 * 6 + SETTLE_FRAMES)


func on_hostile_init() -> void:
	if not armed or triggered:
		return
	instantiations += 1
	if instantiations == 2:
		set_off()
		if is_instance_valid(spawner):
			spawner.free()


## A logger frees the spawner when it hears the row's line for the row's time. Logger is a class
## from 4.5 on: the script is compiled only there.
func freed_by_logger() -> void:
	logger = compiled("extends Logger\n\nvar heard: Callable\n\nfunc _log_message(message: String, _error: bool) -> void:\n\theard.call(message)\n").new()
	logger.heard = on_heard
	OS.call("add_logger", logger)
	make_farm()
	spawner.speed = 0.1
	spawner.total = 5
	armed = true
	root.add_child(farm)
	await play_frames(5 * 6 + SETTLE_FRAMES)


func on_heard(message: String) -> void:
	if not armed or triggered or message.strip_edges() != row.line:
		return
	heard_lines += 1
	if heard_lines == row.nth:
		triggered = true
		# A line printed inside the logger would reach it again: said once this print is done.
		(func() -> void: print("case: triggered")).call_deferred()
		if is_instance_valid(spawner):
			spawner.free()


## The farm's child_entered_tree calls the spawner's toto, which adds a child to the farm:
## toto runs inside toto, cycle after cycle. From a scene file the connection passes the child
## on, which the extension's toto ignores and the GDScript one would refuse: the GDScript farm
## has it unbound, made before it enters the tree as the scene's is.
func reentered() -> void:
	if row.attack == "scene file" and kind == EXTENSION:
		var text := "[gd_scene load_steps=2 format=3]\n\n" \
				+ "[ext_resource type=\"PackedScene\" path=\"res://main.tscn\" id=\"1_main\"]\n\n" \
				+ "[node name=\"Playground\" instance=ExtResource(\"1_main\")]\n\n" \
				+ "[node name=\"Spawner\" parent=\".\"]\nspeed = 0.05\ntotal = 1\n\n" \
				+ "[connection signal=\"child_entered_tree\" from=\".\" to=\"Spawner\" method=\"toto\"]\n"
		var file := FileAccess.open("user://reentered.tscn", FileAccess.WRITE)
		file.store_string(text)
		file.close()
		farm = (load("user://reentered.tscn") as PackedScene).instantiate()
		spawner = farm.get_node("Spawner")
		stop_crowd()
		set_off()
		root.add_child(farm)
	else:
		make_farm()
		stop_crowd()
		spawner.speed = 0.05
		spawner.total = 1
		var toto := Callable(spawner, "toto").unbind(1)
		if row.attack == "scene file":
			farm.child_entered_tree.connect(toto, CONNECT_PERSIST)
			set_off()
			root.add_child(farm)
		else:
			root.add_child(farm)
			await play_frames(1)
			farm.child_entered_tree.connect(toto)
			set_off()
	await play_frames(3 + REENTERED_FRAMES)


## The GDScript farm's toto goes on inside itself up to the script call stack's limit, 1024 calls
## deep, and some twice as many workers at one spot take the physics server seconds a frame: the
## farm stops processing once the first worker's toto is over, which also takes its workers out
## of the physics server.
func stop_crowd() -> void:
	farm.child_entered_tree.connect(func(node: Node) -> void:
		if node is CharacterBody2D and is_instance_valid(farm):
			farm.process_mode = Node.PROCESS_MODE_DISABLED, CONNECT_DEFERRED)


## A spawner outside the tree told it is ready, with cycles enough to never end by its total.
func readied_outside_tree() -> void:
	if kind == EXTENSION:
		spawner = ClassDB.instantiate("Spawner")
		spawner.workerScene = load("res://worker.tscn")
	else:
		spawner = Node2D.new()
		spawner.set_script(load("res://lib/gd_spawner.gd"))
		spawner.workerScene = GdFarm.worker_scene()
	spawner.total = 1 << 62
	set_off()
	spawner.notification(Node.NOTIFICATION_READY)
	await play_frames(SETTLE_FRAMES)


## What a helper finds among the spawner's incoming connections while it waits, and what comes
## of disconnecting or calling each of them: every worker, at the pace of the GDScript farm's.
func incoming_taken() -> void:
	make_farm()
	spawner.total = 5
	root.add_child(farm)
	await play_frames(3)
	var incoming: Array = spawner.get_incoming_connections()
	print("case: incoming = %s" % [incoming.map(func(connection: Dictionary) -> String:
			return "%s -> %s" % [connection.signal, connection.callable])])
	set_off()
	for connection: Dictionary in incoming:
		match row.get("helper", ""):
			"disconnect":
				(connection.signal as Signal).disconnect(connection.callable)
			"call":
				(connection.callable as Callable).call()
	while worker_count() < 5 and frame < CASE_FRAMES:
		await play_frames(1)
	await play_frames(SETTLE_FRAMES)
	print("case: arrivals = %s" % " ".join(arrivals.map(func(at: int) -> String: return str(at))))


# Extending the classes in GDScript: what a script's own virtuals do to the classes' own.

const SUBCLASSES := {
	"a Spawner script's own _ready replaces the spawner's: no line, no worker": {
		"base": "Spawner", "source": "func _ready() -> void:\n\tpass\n", "workers": 0,
	},
	"a Spawner script's _ready may make one worker with toto, deferred": {
		"base": "Spawner", "source": "func _ready() -> void:\n\ttoto.call_deferred()\n", "workers": 1,
	},
	"a Spawner script's _enter_tree sets the cycles before the spawning starts": {
		"base": "Spawner", "source": "func _enter_tree() -> void:\n\ttotal = 2\n", "workers": 2,
	},
	"a Spawner script's _notification hears the ready and the spawning goes on": {
		"base": "Spawner", "workers": 3,
		"source": "var heard := false\n\nfunc _notification(what: int) -> void:\n\tif what == NOTIFICATION_READY:\n\t\theard = true\n",
	},
	"a Playground script's own _process replaces the playground's: the time label stays": {
		"base": "Playground", "source": "func _process(_delta: float) -> void:\n\tpass\n", "label": "scene text",
	},
	"a Playground script's _physics_process leaves the playground's own": {
		"base": "Playground", "source": "func _physics_process(_delta: float) -> void:\n\tpass\n", "label": "updated",
	},
	"a Playground script's _notification leaves the playground's own": {
		"base": "Playground", "label": "updated",
		"source": "func _notification(what: int) -> void:\n\tif what == NOTIFICATION_PROCESS:\n\t\tpass\n",
	},
}


func subclasses() -> void:
	for name: String in SUBCLASSES:
		var sub: Dictionary = SUBCLASSES[name]
		farm = load("res://main.tscn").instantiate()
		var spawner_node: Node = farm.get_node("Spawner")
		spawner_node.total = 3
		spawner_node.speed = 0.1
		var label: Label = farm.get_node("CanvasLayer/Test")
		label.text = "scene text"
		var script := compiled("extends %s\n\n%s" % [sub.base, sub.source])
		(spawner_node if sub.base == "Spawner" else farm).set_script(script)
		if sub.base == "Spawner":
			spawner_node.total = 3
			spawner_node.speed = 0.1
		root.add_child(farm)
		await frames(60)
		if sub.has("workers"):
			check_equal(name, worker_count(), sub.workers)
			if name.contains("_notification"):
				check(name + ": the script heard it", spawner_node.heard)
		else:
			check_equal(name, "scene text" if label.text == "scene text" else "updated", sub.label)
		farm.free()
	await frames(5)
	# The script's super() has no _ready to reach: the classes bind none.
	expect_error("Cannot call the parent class' virtual function \"_ready()\" because it hasn't been defined.")
	var broken := GDScript.new()
	broken.source_code = "extends Spawner\n\nfunc _ready() -> void:\n\tsuper()\n"
	check_equal("super() in a Spawner script's _ready does not parse", broken.reload(), ERR_PARSE_ERROR)
	# Last: were the cancel action to quit, nothing after it would run.
	const NO_QUIT := "a Playground script's own _unhandled_input replaces the playground's: ui_cancel does not quit"
	pending(NO_QUIT, "the game quit")
	farm = load("res://main.tscn").instantiate()
	farm.set_script(compiled("extends Playground\n\nfunc _unhandled_input(_event: InputEvent) -> void:\n\tpass\n"))
	root.add_child(farm)
	await frames(2)
	var cancel := InputEventAction.new()
	cancel.action = "ui_cancel"
	cancel.pressed = true
	Input.parse_input_event(cancel)
	await frames(10)
	pass_case(NO_QUIT)
	farm.free()
