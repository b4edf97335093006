## Run in the editor (-e --script) by fresh.py on a checkout of the demo: opens its scenes as a
## user would, plays the main scene from the editor for a few seconds, stops it and quits, so
## that fresh.py can see what the editor wrote. Its markers: PLAYING once the game was started,
## END after the game was stopped.
extends SceneTree

const PLAYING := "editor play: playing"
const END := "editor play: end"
const SCENES := ["res://main.tscn", "res://worker.tscn"]
const PLAY_MSEC := 8000


func _initialize() -> void:
	_main()


func _main() -> void:
	await frames(30)
	for scene in SCENES:
		EditorInterface.open_scene_from_path(scene)
		await frames(10)
	EditorInterface.play_main_scene()
	print(PLAYING)
	var stop := Time.get_ticks_msec() + PLAY_MSEC
	while Time.get_ticks_msec() < stop:
		await process_frame
	if not EditorInterface.is_playing_scene():
		print("editor play: the game had ended before it was stopped")
	EditorInterface.stop_playing_scene()
	await frames(30)
	print(END)
	quit(0)


func frames(count: int) -> void:
	for i in count:
		await process_frame
