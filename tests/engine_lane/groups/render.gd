## project: demo
## renders: yes
## sanitizers: skip the engine built with use_asan=yes draws a frame through the software OpenGL too slowly for the group's time, and the drawing is the engine's, not the library's
## run: --resolution 768x512 --script res://groups/render.gd
## timeout: 180
# The demo as a player's window shows it: after 20 simulated seconds the frame must show the
# storage, road, field and grass tiles at their cells, the workers and the wheat they carry, and
# the scoreboard's captions and numbers. Then the same frame is spoiled on purpose (the tile map
# moved, the tile and worker textures gone, nothing drawn) and the check must refuse each one.
extends "res://lib/engine_test.gd"

const SECONDS := 20
const TILE := 32
const TOLERANCE := 0.06

# Cells of the shipped farm (tools/farm_tiles.py --map) and, for each kind of tile, pixels of
# its art in demo/art/tiles.svg, as (x, y) inside the 32 x 32 cell and the colour drawn there.
# Each kind has its corner pixels among them, so a tile map drawn even one pixel off shows at
# the edge of every block.
const STORAGE_CELLS := [Vector2i(2, 6), Vector2i(3, 6), Vector2i(2, 7), Vector2i(3, 7), Vector2i(2, 8), Vector2i(3, 8)]
const FIELD_CELLS := [
	Vector2i(19, 3), Vector2i(20, 3), Vector2i(21, 3), Vector2i(19, 4), Vector2i(20, 4), Vector2i(21, 4),
	Vector2i(19, 10), Vector2i(20, 10), Vector2i(19, 11), Vector2i(20, 11),
]
const ROAD_CELLS := [Vector2i(4, 7), Vector2i(8, 7), Vector2i(12, 7), Vector2i(16, 7), Vector2i(18, 3),
	Vector2i(18, 5), Vector2i(18, 9), Vector2i(18, 11)]
const GRASS_CELLS := [Vector2i(0, 15), Vector2i(12, 14), Vector2i(23, 15), Vector2i(23, 1), Vector2i(6, 3)]

const EARTH := Color("#b48c5c")
const STORAGE_ART := [[Vector2i(0, 0), EARTH], [Vector2i(31, 0), EARTH], [Vector2i(0, 31), EARTH],
	[Vector2i(31, 31), EARTH], [Vector2i(7, 13), Color("#a3592e")], [Vector2i(15, 15), Color("#5c2e12")]]
const FIELD_ART := [[Vector2i(0, 0), Color("#c99a2e")], [Vector2i(31, 31), Color("#c99a2e")],
	[Vector2i(8, 8), Color("#c99a2e")], [Vector2i(8, 4), Color("#edc94f")]]
const ROAD_ART := [[Vector2i(0, 0), EARTH], [Vector2i(31, 31), EARTH], [Vector2i(10, 12), EARTH]]
const GRASS_ART := [[Vector2i(0, 0), Color("#6aa84f")], [Vector2i(31, 31), Color("#6aa84f")],
	[Vector2i(16, 16), Color("#6aa84f")]]

# The worker (demo/art/worker.svg) from above: the straw hat's crown at the sprite's centre,
# its red band 4.5 px out. The wheat (demo/art/wheat.svg, drawn centred 14 px above the
# worker) shows bright heads inside a near-black outline, over the worker's head.
const HAT_CROWN := Color("#d9b85b")
const WHEAT_HEAD := Color("#ffd84a")
const WHEAT_OUTLINE := Color("#2e1c04")
const WORKER_EXTENT := Rect2(-13, -31, 26, 44) # body and sheaf, a pixel of filtering around

var scene: Node


func run() -> void:
	seed(1)
	var packed := load("res://main.tscn") as PackedScene
	if not check("demo scene loads", packed != null, "res://main.tscn did not load (see the engine's errors)"):
		return
	scene = packed.instantiate()
	root.add_child(scene)
	current_scene = scene
	await frames(SECONDS * 60)
	paused = true # the spoiled frames below show this same moment
	var image := await frame()

	var hidden := worker_rects()
	for kind in tile_kinds():
		var problems := tile_problems(image, kind, hidden)
		check("%s tiles drawn at their cells" % kind.name, problems.is_empty(), "; ".join(problems))
	var workers := worker_counts(image)
	print("# %d workers: %d show their hats; %d carry wheat, %d show it" % [workers.total, workers.drawn,
			workers.carrying, workers.wheat_drawn])
	check("workers drawn", workers.drawn > 0, "none of %d workers shows its hat" % workers.total)
	check("wheat drawn over its carrier", workers.wheat_drawn > 0,
			"%d workers carry wheat, none shows it" % workers.carrying)
	check_labels(image)
	check("frame is not blank", distinct_colours(image) > 16, "%d colours" % distinct_colours(image))

	# Each spoils the frame, is checked, and is undone before the next.
	var tile_map := layer()
	var tiles: Texture2D = atlas().texture
	await check_refuses("tile map 1 px to the right", "tiles",
			func(): tile_map.position = Vector2(1, 0), func(): tile_map.position = Vector2.ZERO)
	await check_refuses("tile map half a cell down", "tiles",
			func(): tile_map.position = Vector2(0, 16), func(): tile_map.position = Vector2.ZERO)
	await check_refuses("tile texture missing", "tiles",
			func(): atlas().texture = null, func(): atlas().texture = tiles)
	var wheat_texture: Texture2D = workers_in(scene)[0].get_node("HeldItem").texture
	await check_refuses("wheat texture missing", "wheat",
			func(): set_worker_texture(null, "HeldItem"), func(): set_worker_texture(wheat_texture, "HeldItem"))
	var worker_texture: Texture2D = workers_in(scene)[0].get_node("Body").texture
	await check_refuses("worker texture missing", "workers",
			func(): set_worker_texture(null), func(): set_worker_texture(worker_texture))
	var canvas: CanvasLayer = scene.get_node("CanvasLayer")
	var clear := RenderingServer.get_default_clear_color()
	await check_refuses("a black frame", "blank frame",
			func():
				scene.visible = false
				canvas.visible = false
				RenderingServer.set_default_clear_color(Color.BLACK),
			func():
				scene.visible = true
				canvas.visible = true
				RenderingServer.set_default_clear_color(clear))

	scene.free()


## The next frame as drawn, once the engine has drawn it.
func frame() -> Image:
	await process_frame
	await RenderingServer.frame_post_draw
	return root.get_texture().get_image()


func layer() -> TileMapLayer:
	return scene.get_node("TileMapLayer")


func atlas() -> TileSetAtlasSource:
	return layer().tile_set.get_source(0)


func tile_kinds() -> Array:
	return [
		{ name = "storage", cells = STORAGE_CELLS, art = STORAGE_ART },
		{ name = "field", cells = FIELD_CELLS, art = FIELD_ART },
		{ name = "road", cells = ROAD_CELLS, art = ROAD_ART },
		{ name = "grass", cells = GRASS_CELLS, art = GRASS_ART },
	]


func near(got: Color, want: Color, tolerance := TOLERANCE) -> bool:
	return absf(got.r - want.r) <= tolerance and absf(got.g - want.g) <= tolerance \
			and absf(got.b - want.b) <= tolerance


func describe_colour(colour: Color) -> String:
	return "#" + colour.to_html(false)


## What is wrong with one kind of tile in the frame; pixels under a worker are not judged, but
## most of them must be in view.
func tile_problems(image: Image, kind: Dictionary, hidden: Array) -> PackedStringArray:
	var problems := PackedStringArray()
	var judged := 0
	var probes := 0
	for cell in kind.cells:
		for point in kind.art:
			probes += 1
			var pixel: Vector2i = cell * TILE + point[0]
			if hidden.any(func(rect: Rect2): return rect.has_point(Vector2(pixel) + Vector2(0.5, 0.5))):
				continue
			judged += 1
			var got := image.get_pixelv(pixel)
			if not near(got, point[1]) and problems.size() < 4:
				problems.append("cell %s pixel %s is %s, expected %s" % [cell, pixel, describe_colour(got),
						describe_colour(point[1])])
	if judged * 2 < probes:
		problems.append("only %d of %d pixels in view" % [judged, probes])
	return problems


func workers_in(node: Node) -> Array:
	return node.get_children().filter(func(child: Node): return child.is_class("Worker"))


func set_worker_texture(texture: Texture2D, sprite := "Body") -> void:
	for worker in workers_in(scene):
		worker.get_node(sprite).texture = texture


## Where workers and their wheat may cover the farm, in screen pixels (the canvas is not moved).
func worker_rects() -> Array:
	return workers_in(scene).map(func(worker: Node2D):
		return Rect2(worker.global_position + WORKER_EXTENT.position, WORKER_EXTENT.size))


func worker_counts(image: Image) -> Dictionary:
	var counts := { total = 0, drawn = 0, carrying = 0, wheat_drawn = 0 }
	for worker in workers_in(scene):
		counts.total += 1
		var at := Vector2i(worker.global_position.floor())
		if shows_hat(image, at):
			counts.drawn += 1
		if worker.get_node("HeldItem").visible:
			counts.carrying += 1
			if shows_wheat(image, at):
				counts.wheat_drawn += 1
	return counts


func shows_hat(image: Image, at: Vector2i) -> bool:
	if not inside(image, at + Vector2i(-6, -6)) or not inside(image, at + Vector2i(6, 6)):
		return false
	var band := 0
	for offset in [Vector2i(-5, 0), Vector2i(4, 0), Vector2i(0, -5), Vector2i(0, 4)]:
		var colour := image.get_pixelv(at + offset)
		if colour.r - colour.g > 0.25:
			band += 1
	return near(image.get_pixelv(at), HAT_CROWN, 0.1) and band >= 2


func shows_wheat(image: Image, at: Vector2i) -> bool:
	var heads := 0
	var outline := 0
	for y in range(at.y - 31, at.y - 8):
		for x in range(at.x - 11, at.x + 12):
			if not inside(image, Vector2i(x, y)):
				continue
			var colour := image.get_pixel(x, y)
			heads += int(near(colour, WHEAT_HEAD, 0.08))
			outline += int(near(colour, WHEAT_OUTLINE, 0.1))
	return heads >= 4 and outline >= 8


func inside(image: Image, pixel: Vector2i) -> bool:
	return pixel.x >= 0 and pixel.y >= 0 and pixel.x < image.get_width() and pixel.y < image.get_height()


## The captions and the two numbers: their text as the nodes hold it, and light text drawn
## inside each label's box on the dark backing.
func check_labels(image: Image) -> void:
	var time_text: String = scene.get_node("CanvasLayer/Test").text
	check("time label reads the elapsed seconds", absf(time_text.to_float() - SECONDS) <= 1.0 / 60.0,
			"reads \"%s\" after %d s" % [time_text, SECONDS])
	var total_text: String = scene.get_node("CanvasLayer/Total").text
	check("delivery label reads a count", total_text.is_valid_int() and total_text.to_int() >= 0,
			"reads \"%s\"" % total_text)
	check_equal("time caption", scene.get_node("CanvasLayer/TimeCaption").text, "Time (s)")
	check_equal("delivery caption", scene.get_node("CanvasLayer/WheatCaption").text, "Wheat delivered")
	for path in ["CanvasLayer/TimeCaption", "CanvasLayer/WheatCaption", "CanvasLayer/Test", "CanvasLayer/Total"]:
		var label: Label = scene.get_node(path)
		var lit := light_pixels(image, Rect2i(label.get_global_rect()))
		check("%s drawn" % label.name, lit >= 12, "%d light pixels in its box" % lit)


func light_pixels(image: Image, box: Rect2i) -> int:
	var count := 0
	box = box.intersection(Rect2i(Vector2i.ZERO, image.get_size()))
	for y in range(box.position.y, box.end.y):
		for x in range(box.position.x, box.end.x):
			count += int(image.get_pixel(x, y).get_luminance() > 0.8)
	return count


func distinct_colours(image: Image) -> int:
	var seen := {}
	for y in range(0, image.get_height(), 4):
		for x in range(0, image.get_width(), 4):
			seen[image.get_pixel(x, y).to_rgba32()] = true
	return seen.size()


## Spoils the frame, checks that the frame check then reports the fault it is about, and undoes it.
func check_refuses(fault: String, expected: String, spoil: Callable, undo: Callable) -> void:
	spoil.call()
	var image := await frame()
	undo.call()
	var found := PackedStringArray()
	var hidden := worker_rects()
	for kind in tile_kinds():
		if not tile_problems(image, kind, hidden).is_empty():
			found.append(kind.name + " tiles")
	var workers := worker_counts(image)
	if workers.drawn == 0:
		found.append("workers")
	if workers.wheat_drawn == 0:
		found.append("wheat")
	if distinct_colours(image) <= 16:
		found.append("blank frame")
	print("# %s: %s" % [fault, ", ".join(found)])
	check("check refuses %s" % fault, Array(found).any(func(finding: String): return finding.contains(expected)),
			"found no fault with %s, only: %s" % [expected, ", ".join(found) if found else "none"])
