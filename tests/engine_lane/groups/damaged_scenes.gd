## project: demo
## timeout: 240
## The demo's main scene with one thing broken (scenes/damaged_main.txt), each played for 30
## simulated seconds: Godot's own count of deliveries and its errors, held to the table's.
extends "res://lib/engine_test.gd"

const SECONDS := 30
const TABLE := "res://scenes/damaged_main.txt"
## What engines after 4.3 report in their own words, where the table gives 4.3's: for each case,
## the texts of the reports it may give, any number of them. Their Vector2 warns whenever it
## normalizes a vector that is not finite (`print(Vector2(NAN, NAN).normalized())` in a bare
## script warns on 4.8-dev, not on 4.3), and their navigation builder warns of the edges of the
## polygons at NaN, which share one rasterization cell, where 4.3's map failed to synchronize.
const AFTER_4_3 := {
	"spawner at NaN": ["Vector2 cannot be normalized, the elements must be finite."],
	"spawner at infinity": ["Vector2 cannot be normalized, the elements must be finite."],
	"spawner at 1e39": ["Vector2 cannot be normalized, the elements must be finite."],
	"tile map at NaN": ["Navigation region synchronization had", "Navigation map synchronization error."],
}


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
		if after_4_3() and AFTER_4_3.has(fields[0]):
			for text: String in AFTER_4_3[fields[0]]:
				allow_error(text)
		elif not fields[4].is_empty():
			expect_error(fields[4])
		await play(fields[0], path, fields[3])


func after_4_3() -> bool:
	var info := Engine.get_version_info()
	return info.major > 4 or (info.major == 4 and info.minor > 3)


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
		# A first delivery takes a worker most of the 30 s there and back, and on a crowded
		# farm a little more now and then: it gets as long again to come.
		for frame in SECONDS * 60:
			if int(total.text) > 0:
				break
			await process_frame
		deliveries = int(total.text)
		check("%s: Godot counts some deliveries" % name, deliveries > 0, "it counted none in %d s" % (2 * SECONDS))
	elif expected == "any":
		check("%s: the scene plays" % name, deliveries >= 0, "the Total label shows %s" % total.text)
	else:
		check_equal("%s: Godot counts %s deliveries" % [name, expected], deliveries, int(expected))
	scene.free()
	await process_frame
