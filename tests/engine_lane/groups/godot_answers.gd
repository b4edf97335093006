## What Godot does where the offline engine once did otherwise, so that its tests can hold it to
## the same: timers of NaN or negative time, files ended by a lone carriage return, the tile map
## layer's navigation switch, and a project file whose section header is not closed.
extends "res://lib/engine_test.gd"

const ChildEngine = preload("res://lib/child_engine.gd")


func run() -> void:
	await timers_of_no_time_run_out_at_once()
	line_ends_of_every_kind_read_alike()
	project_files_as_the_engine_reads_them()


func timers_of_no_time_run_out_at_once() -> void:
	var fired := {}
	for seconds in [NAN, -INF, -1.0]:
		var timer := create_timer(seconds)
		check_equal("a timer of %s s reads 0 s left" % seconds, timer.time_left, 0.0)
		timer.timeout.connect(func(): fired[str(seconds)] = true)
	var later := create_timer(5.0)
	later.time_left = NAN
	check_equal("a timer set to NaN s reads 0 s left", later.time_left, 0.0)
	later.timeout.connect(func(): fired["set to NaN"] = true)
	await process_frame
	await process_frame
	check_equal("each runs out at the first frame", fired.keys().size(), 4)


func with_line_ends(text: String, end: String) -> String:
	return text.replace("\n", end)


const SCENE := """[gd_scene format=3]

[node name="Main" type="Node2D"]
position = Vector2(3, 4)

[node name="Sign" type="Label" parent="."]
text = "a\rb"

[node name="Map" type="TileMapLayer" parent="."]
navigation_enabled = false
"""


func line_ends_of_every_kind_read_alike() -> void:
	for end in ["\n", "\r\n", "\r"]:
		var name: String = end.c_escape()
		var path := "user://ends_%s.tscn" % name.replace("\\", "")
		var file := FileAccess.open(path, FileAccess.WRITE)
		file.store_string(with_line_ends(SCENE, end))
		file.close()
		var scene: PackedScene = load(path)
		if not check("a scene ended by %s loads" % name, scene != null):
			continue
		var main: Node2D = scene.instantiate()
		check_equal("ended by %s: its values" % name,
				[main.position, main.get_node("Sign").text, main.get_node("Map").navigation_enabled],
				[Vector2(3, 4), "a\rb", false])
		main.free()


# A project of its own in user://, read by a second engine process: an unclosed header makes the
# whole file unreadable to it, so the project has no main scene and the default tick rate.
func project_files_as_the_engine_reads_them() -> void:
	var probe := "extends SceneTree\nfunc _initialize():\n\tprint(\"main scene: \", ProjectSettings.get_setting(\"application/run/main_scene\", \"\"))\n\tprint(\"ticks: \", ProjectSettings.get_setting(\"physics/common/physics_ticks_per_second\"))\n\tquit()\n"
	var project := "config_version=5\n\n[application]\n\nconfig/name=\"ends\"\nrun/main_scene=\"res://main.tscn\"\n\n[physics]\n\ncommon/physics_ticks_per_second=30\n"
	var cases := {
		"ended by \\r": [with_line_ends(project, "\r"), ["main scene: res://main.tscn", "ticks: 30"]],
		"with [application unclosed": [project.replace("[application]", "[application"), ["main scene:", "ticks: 60"]],
	}
	for name in cases:
		var folder := ProjectSettings.globalize_path("user://project_" + str(cases.keys().find(name)))
		DirAccess.make_dir_recursive_absolute(folder)
		for pair in [["project.godot", cases[name][0]], ["probe.gd", probe]]:
			var file := FileAccess.open(folder.path_join(pair[0]), FileAccess.WRITE)
			file.store_string(pair[1])
			file.close()
		var output := []
		OS.execute(OS.get_executable_path(), ["--headless", "--path", folder, "--script", "res://probe.gd"], output, true)
		var lines: PackedStringArray = (output[0] if not output.is_empty() else "").split("\n")
		var printed := Array(lines).filter(func(line): return line.begins_with("main scene:") or line.begins_with("ticks:"))
		check_equal("project.godot %s: what the engine reads" % name, printed.map(func(line): return line.strip_edges()),
				cases[name][1])
