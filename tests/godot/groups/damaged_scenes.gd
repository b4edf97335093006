## project: demo
## timeout: 240
## The demo's main scene with one thing broken (scenes/damaged_main.txt), each played for 30
## simulated seconds: Godot's own count of deliveries and its errors, which the offline runner's
## tests hold it to.
extends "res://lib/engine_test.gd"

const SECONDS := 30
const TABLE := "res://scenes/damaged_main.txt"


func run() -> void:
	frame_limit = 20 * SECONDS * 60
	var main := FileAccess.get_file_as_string("res://main.tscn")
	DirAccess.make_dir_recursive_absolute("user://damaged")
	var index := 0
	for line in FileAccess.get_file_as_string(TABLE).split("\n"):
		if line.strip_edges().is_empty() or line.begins_with("#"):
			continue
		var fields := Array(line.split("|", true, 4)).map(func(field): return field.strip_edges())
		var path := "user://damaged/%d.tscn" % index
		index += 1
		var file := FileAccess.open(path, FileAccess.WRITE)
		file.store_string(damaged(main, fields[1], fields[2].replace("\\n", "\n")))
		file.close()
		if not fields[4].is_empty():
			expect_error(fields[4])
		await play(fields[0], path, fields[3])


func damaged(text: String, find: String, replacement: String) -> String:
	var lines := []
	for line in text.split("\n"):
		if not line.contains(find):
			lines.append(line)
		elif not replacement.is_empty():
			lines.append(replacement)
	return "\n".join(lines)


func play(name: String, path: String, expected: String) -> void:
	var scene: Node = load(path).instantiate()
	var total: Label = scene.get_node("CanvasLayer/Total")
	root.add_child(scene)
	await frames(SECONDS * 60)
	var deliveries := int(total.text)
	if expected == "some":
		check("%s: Godot counts some deliveries" % name, deliveries > 0, "it counted none")
	elif expected == "any":
		check("%s: the scene plays" % name, deliveries >= 0, "the Total label shows %s" % total.text)
	else:
		check_equal("%s: Godot counts %s deliveries" % [name, expected], deliveries, int(expected))
	scene.free()
	await process_frame
