# Saves what the window shows after a given number of frames, then quits.
# scripts/screenshot.sh adds it as an autoload to a throw-away copy of the demo and passes
# its settings after "--": --frames=N (frames of 1/60 s with --fixed-fps 60), --out=FILE.png,
# --seed=N (the random source, seeded before the main scene is ready, so runs repeat).
extends Node

var frames_left := 0
var out_path := ""


func _ready() -> void:
	# Run before the scene's own nodes each frame, so the count cannot lag the game.
	process_priority = -1000
	for arg in OS.get_cmdline_user_args():
		if arg.begins_with("--frames="):
			frames_left = int(arg.trim_prefix("--frames="))
		elif arg.begins_with("--out="):
			out_path = arg.trim_prefix("--out=")
		elif arg.begins_with("--seed="):
			seed(int(arg.trim_prefix("--seed=")))
	if frames_left <= 0 or out_path.is_empty():
		printerr("capture: expected --frames=N (N > 0) and --out=FILE.png after --")
		get_tree().quit(2)
		set_process(false)


func _process(_delta: float) -> void:
	frames_left -= 1
	if frames_left != 0:
		return
	set_process(false)
	if get_tree().current_scene == null:
		printerr("capture: the main scene did not load, so there is nothing to picture")
		get_tree().quit(1)
		return
	# The frame whose game state was just updated is drawn after this step.
	await RenderingServer.frame_post_draw
	var image := _window_image()
	var error := image.save_png(out_path)
	if error != OK:
		printerr("capture: cannot write %s: %s" % [out_path, error_string(error)])
		get_tree().quit(1)
		return
	print("capture: %dx%d, Test \"%s\", Total \"%s\"" % [image.get_width(), image.get_height(),
			_label_text("CanvasLayer/Test"), _label_text("CanvasLayer/Total")])
	get_tree().quit(0)


# The viewport keeps the project's aspect ratio inside the window; the window shows the rest
# as black bars, and so does the picture.
func _window_image() -> Image:
	var view := get_viewport().get_texture().get_image()
	var window_size := DisplayServer.window_get_size()
	if view.get_size() == window_size:
		return view
	var framed := Image.create(window_size.x, window_size.y, false, view.get_format())
	framed.fill(Color.BLACK)
	framed.blit_rect(view, Rect2i(Vector2i.ZERO, view.get_size()), (window_size - view.get_size()) / 2)
	return framed


func _label_text(path: String) -> String:
	var scene := get_tree().current_scene
	var label := scene.get_node_or_null(path) as Label if scene else null
	return label.text if label else "(no label)"
