## The scoreboard in the running engine: the time label after every frame, the count label, and
## labels that are missing or of another class at their paths.
extends "res://lib/engine_test.gd"

const Scenes = preload("res://lib/scenes.gd")
const Seconds = preload("res://lib/seconds.gd")
const FrameProbe = preload("res://lib/frame_probe.gd")
const Allowances = preload("res://lib/allowances.gd")


## Follows one Playground frame by frame: sums the deltas the engine hands out and compares the
## time label with their shortest round-trip text after each frame.
class TimeWatch:
	var playground: Node
	var elapsed := 0.0
	var frames := 0
	var mismatches := 0
	var first_mismatch := ""
	var texts: Array[String] = []
	var time_scales := {}  # frame number -> Engine.time_scale to set after that frame

	func _init(p_playground: Node) -> void:
		playground = p_playground
		var probe := FrameProbe.new()
		probe.processed.connect(_on_frame)
		playground.add_child(probe)

	func _on_frame(delta: float) -> void:
		frames += 1
		elapsed += delta
		var label: Node = playground.get_node_or_null("CanvasLayer/Test")
		if label is Label:
			var want := Seconds.text(elapsed)
			texts.append(label.text)
			if label.text != want:
				mismatches += 1
				if first_mismatch.is_empty():
					first_mismatch = "frame %d: %s, expected %s" % [frames, label.text, want]
		if time_scales.has(frames):
			Engine.time_scale = time_scales[frames]


func run() -> void:
	check_oracle()
	await time_label_every_frame()
	await first_frames_of_a_slow_clock()
	await count_label()
	await labels_missing_or_of_another_class()


## The oracle itself, on the values the label notation names, cross-checked with the engine's
## own reading of the text.
func check_oracle() -> void:
	var sum := 0.0
	for i in 7:
		sum += 1.0 / 60.0
	var table := [
		[1.0 / 60.0, "0.016666666666666666"], [1.0, "1.0"], [0.5, "0.5"], [5e-05, "5e-05"],
		[1.5e-05, "1.5e-05"], [0.0001, "0.0001"], [0.1 + 0.2, "0.30000000000000004"], [0.0, "0.0"],
		[sum, "0.11666666666666665"], [29.999999999999577, "29.999999999999577"],
	]
	for row: Array in table:
		var got := Seconds.text(row[0])
		check("shortest text of %s" % row[1], got == row[1] and Allowances.reads_back(got, row[0]),
				"got %s, which the engine reads as %s" % [got, String.num_scientific(got.to_float())])


func time_label_every_frame() -> void:
	var playground := Scenes.playground()
	var watch := TimeWatch.new(playground)
	root.add_child(playground)
	check_equal("the time label keeps its scene text until the first frame",
			playground.get_node("CanvasLayer/Test").text, "scene text")
	await frames(360)
	check("the time label after each of %d frames" % watch.frames,
			watch.frames >= 360 and watch.mismatches == 0,
			"%d frames differ, first %s" % [watch.mismatches, watch.first_mismatch])
	check_equal("the first frame shows 1/60", watch.texts[0], "0.016666666666666666")
	playground.free()


func first_frames_of_a_slow_clock() -> void:
	Engine.time_scale = 0.0
	await frames(2)
	var playground := Scenes.playground()
	var watch := TimeWatch.new(playground)
	watch.time_scales = {1: 0.003, 2: 0.003, 3: 0.0, 4: 1.0}
	root.add_child(playground)
	await frames(8)
	Engine.time_scale = 1.0
	check("the time label after each frame of a clock at 0, 0.003 and 1",
			watch.frames >= 8 and watch.mismatches == 0,
			"%d frames differ, first %s" % [watch.mismatches, watch.first_mismatch])
	check_equal("a first delta of 0 shows 0.0", watch.texts[0], "0.0")
	check_equal("5e-05 s shows in exponent notation", watch.texts[1], "5e-05")
	check_equal("a zero delta keeps the text", watch.texts[3], watch.texts[2])
	playground.free()


func count_label() -> void:
	var playground := Scenes.playground()
	root.add_child(playground)
	var total: Label = playground.get_node("CanvasLayer/Total")
	await frames(3)
	check_equal("the count label keeps its scene text before a delivery", total.text, "scene text")
	for i in 3:
		playground.onWheatCollected()
	check_equal("three deliveries show 3", total.text, "3")

	var worker: Node = ClassDB.instantiate("Worker")
	worker.wheatCollected.connect(playground.onWheatCollected)
	worker.emit_signal("wheatCollected")
	check_equal("a delivery through the Worker signal counts", total.text, "4")
	worker.free()

	check_equal("a call with arguments returns nil", playground.call("onWheatCollected", 7, "x", null), null)
	check_equal("a call with arguments counts one", total.text, "5")
	playground.free()


func labels_missing_or_of_another_class() -> void:
	var playground := Scenes.playground()
	var watch := TimeWatch.new(playground)
	root.add_child(playground)
	var layer: Node = playground.get_node("CanvasLayer")

	# Total: missing, then back; a plain Node in its place, then a Label again.
	layer.get_node("Total").free()
	playground.onWheatCollected()
	playground.onWheatCollected()
	var total := Label.new()
	total.name = "Total"
	layer.add_child(total)
	playground.onWheatCollected()
	check_equal("deliveries while the count label is missing still count", total.text, "3")
	total.free()
	var impostor := Node.new()
	impostor.name = "Total"
	layer.add_child(impostor)
	playground.onWheatCollected()
	impostor.free()
	total = Label.new()
	total.name = "Total"
	layer.add_child(total)
	playground.onWheatCollected()
	check_equal("a node of another class at the count path is skipped", total.text, "5")

	# Test: a Node2D in its place for some frames, then a Label: the time went on meanwhile.
	await frames(5)
	layer.get_node("Test").free()
	var stand_in := Node2D.new()
	stand_in.name = "Test"
	layer.add_child(stand_in)
	await frames(30)
	stand_in.free()
	var test := Label.new()
	test.name = "Test"
	test.text = "new label"
	layer.add_child(test)
	await frames(5)
	check("the time label shows the whole sum again after a node of another class",
			watch.mismatches == 0 and test.text == Seconds.text(watch.elapsed),
			"%s, expected %s (%s)" % [test.text, Seconds.text(watch.elapsed), watch.first_mismatch])
	check("the time went on while the label was another class", watch.elapsed > 39.5 / 60.0,
			"%s s after %d frames" % [watch.elapsed, watch.frames])
	playground.free()
