## timeout: 120
##
## The addon's starter as a user picks it up: its tile set has the tiles the classes look for
## and navigation on every walkable tile, its worker scene the children the worker finds, and
## its example scene, wired up, delivers wheat within 30 simulated seconds, played as it is and
## instanced in a scene of the user's. The tile set and worker scene deliver in a farm of the
## user's own as well (scenes/starter_farm.tscn).
extends "res://lib/engine_test.gd"

const STARTER := "res://addons/quillmoor/starter/"
const TILE_SET := STARTER + "tile_set.tres"
const WORKER := STARTER + "worker.tscn"
const EXAMPLE := STARTER + "example.tscn"
const OWN_FARM := "res://scenes/starter_farm.tscn"
const SECONDS := 30
const STORAGE := Vector2i(3, 1)
const FIELD := Vector2i(3, 2)
const ROCK := Vector2i(2, 0)
const WALKABLE := {Vector2i(0, 0): "ground", Vector2i(1, 0): "road", STORAGE: "storage", FIELD: "field"}


func run() -> void:
	frame_limit = 4 * SECONDS * 60
	check_tile_set(load(TILE_SET))
	check_worker_scene()
	check_starter_paths(EXAMPLE)
	await play_example()
	await play_instanced_example()
	await play_own_scene()


func check_tile_set(tile_set: TileSet) -> void:
	var source := tile_set.get_source(0) as TileSetAtlasSource
	if not check("tile set: source 0 is an atlas", source != null, "it is %s" % describe(tile_set.get_source(0))):
		return
	var cell := Vector2(tile_set.tile_size)
	check_equal("tile set: 32 px tiles, the atlas's regions too", [tile_set.tile_size, source.texture_region_size],
			[Vector2i(32, 32), Vector2i(32, 32)])
	check_equal("tile set: the atlas is 4 by 3 tiles", source.get_atlas_grid_size(), Vector2i(4, 3))
	check_equal("tile set: navigation layer 0 is navigation layer 1", tile_set.get_navigation_layer_layers(0), 1)
	check_equal("tile set: the rocks are on physics layer 1, which workers collide with",
			tile_set.get_physics_layer_collision_layer(0), 1)
	var tiles: Array[Vector2i] = []
	for index in source.get_tiles_count():
		tiles.append(source.get_tile_id(index))
	tiles.sort()
	var wanted: Array[Vector2i] = [Vector2i(0, 0), Vector2i(1, 0), ROCK, STORAGE, FIELD]
	check_equal("tile set: ground, road, rock, storage (3, 1) and field (3, 2)", tiles, wanted)
	var uncovered: Array[String] = []
	for coords: Vector2i in WALKABLE:
		var data: TileData = source.get_tile_data(coords, 0) if source.has_tile(coords) else null
		var polygon: NavigationPolygon = data.get_navigation_polygon(0) if data else null
		var covered: float = polygon_area(polygon) if polygon else 0.0
		if covered != cell.x * cell.y or polygon_bounds(polygon) != Rect2(-cell / 2, cell):
			uncovered.append("%s %s covers %s px²" % [WALKABLE[coords], coords, covered])
	check("tile set: every walkable tile's navigation polygon covers its cell", uncovered.is_empty(),
			", ".join(uncovered))
	var rock: TileData = source.get_tile_data(ROCK, 0) if source.has_tile(ROCK) else null
	check("tile set: the rock has a collision polygon over its cell and no navigation polygon",
			rock != null and rock.get_collision_polygons_count(0) == 1
			and points_bounds(rock.get_collision_polygon_points(0, 0)) == Rect2(-cell / 2, cell)
			and rock.get_navigation_polygon(0) == null,
			"rock tile: %s" % describe(rock))


func check_worker_scene() -> void:
	var worker: Node = load(WORKER).instantiate()
	check("worker scene: its root is a Worker", worker.is_class("Worker"), "it is %s" % worker.get_class())
	var wrong: Array[String] = []
	for pair in [["NavigationAgent2D", "NavigationAgent2D"], ["Area2D", "Area2D"], ["HeldItem", "Node2D"]]:
		var child := worker.get_node_or_null(pair[0])
		if child == null or not child.is_class(pair[1]):
			wrong.append("%s is %s" % [pair[0], describe(child)])
	check("worker scene: NavigationAgent2D, Area2D and HeldItem, of their classes", wrong.is_empty(), ", ".join(wrong))
	var held := worker.get_node_or_null("HeldItem") as Sprite2D
	check("worker scene: the held wheat is a sprite, hidden until the worker carries some",
			held != null and held.texture != null and not held.visible, describe(held))
	var body := worker as CharacterBody2D
	var area := worker.get_node_or_null("Area2D") as Area2D
	if body and area:
		check("worker scene: bodies pass through each other and stop at the rocks",
				body.collision_layer & body.collision_mask == 0 and body.collision_mask & 1 == 1,
				"layer %d, mask %d" % [body.collision_layer, body.collision_mask])
		check("worker scene: the areas see each other, on a layer of their own",
				area.collision_layer & area.collision_mask != 0 and area.collision_layer & body.collision_layer == 0,
				"area layer %d, mask %d" % [area.collision_layer, area.collision_mask])
	# A body stopped at a rock's corner stays its radius (and the physics margin) from it: the
	# agent must take that corner point for passed from farther away.
	var agent := worker.get_node_or_null("NavigationAgent2D") as NavigationAgent2D
	var shape := worker.get_node_or_null("CollisionShape2D") as CollisionShape2D
	if agent and shape and shape.shape is CircleShape2D:
		var radius: float = (shape.shape as CircleShape2D).radius
		check("worker scene: the agent passes a path's corner farther out than the body's radius",
				agent.path_desired_distance > radius,
				"path_desired_distance %s, radius %s" % [agent.path_desired_distance, radius])
	worker.free()


## Every resource a starter file names, and those resources' own, lies in the starter's folder.
func check_starter_paths(path: String) -> void:
	var outside: Array[String] = []
	var seen := {}
	var todo: Array[String] = [path]
	while not todo.is_empty():
		var file: String = todo.pop_back()
		for dependency in ResourceLoader.get_dependencies(file):
			var named: String = dependency.get_slice("::", dependency.get_slice_count("::") - 1)
			if not named.begins_with(STARTER):
				outside.append("%s names %s" % [file.get_file(), named])
			elif not seen.has(named):
				seen[named] = true
				todo.append(named)
	check("the example scene, tile set and worker scene name only %s files" % STARTER,
			outside.is_empty() and seen.size() == 5, "%s; named %s" % [", ".join(outside), seen.keys()])


func play_example() -> void:
	expect_stdout("Spawner ready")
	expect_stdout("in task")
	var scene: Node = load(EXAMPLE).instantiate()
	var spawner := scene.get_node("Spawner")
	var tile_map := scene.get_node("TileMapLayer") as TileMapLayer
	for i in spawner.total:
		expect_stdout("Spawn")
	check("example: the spawner has the playground, the tile map and the starter's worker scene",
			spawner.playground == scene and spawner.tilemap == tile_map
			and spawner.workerScene.resource_path == WORKER,
			"playground %s, tilemap %s, workerScene %s" % [describe(spawner.playground), describe(spawner.tilemap),
			describe(spawner.workerScene)])
	var cell := tile_map.local_to_map(tile_map.to_local(spawner.global_position))
	check("example: the spawner stands on a walkable cell", WALKABLE.has(tile_map.get_cell_atlas_coords(cell)),
			"cell %s holds %s" % [cell, tile_map.get_cell_atlas_coords(cell)])
	var painted := func(coords: Vector2i) -> int: return tile_map.get_used_cells_by_id(0, coords).size()
	check("example: the map has storage, fields, a road and rocks",
			[STORAGE, FIELD, Vector2i(1, 0), ROCK].all(func(coords: Vector2i) -> bool: return painted.call(coords) > 0),
			"storage %d, field %d, road %d, rock %d" % [painted.call(STORAGE), painted.call(FIELD),
			painted.call(Vector2i(1, 0)), painted.call(ROCK)])
	await deliveries_in("example", scene, scene, spawner.total)


## The example instanced away from the origin in a scene of the user's: the farm, its workers
## and their paths move with it.
func play_instanced_example() -> void:
	var scene := Node2D.new()
	scene.name = "MyGame"
	var example: Node2D = load(EXAMPLE).instantiate()
	example.position = Vector2(96, 64)
	scene.add_child(example)
	expect_stdout("Spawner ready")
	expect_stdout("in task")
	for i in example.get_node("Spawner").total:
		expect_stdout("Spawn")
	await deliveries_in("example instanced at (96, 64)", scene, example, example.get_node("Spawner").total)


## The starter's tile set and worker scene in a small farm of the user's own, as the README
## shows it: a path that turns at a rock's corner.
func play_own_scene() -> void:
	var scene: Node = load(OWN_FARM).instantiate()
	expect_stdout("Spawner ready")
	expect_stdout("in task")
	for i in scene.get_node("Spawner").total:
		expect_stdout("Spawn")
	await deliveries_in("a farm of the user's", scene, scene, scene.get_node("Spawner").total)


## Plays scene for SECONDS and checks that the workers its playground received delivered, as
## the playground's Total label shows.
func deliveries_in(name: String, scene: Node, playground: Node, workers: int) -> void:
	var made: Array[Node] = []
	var deliveries := [0]
	playground.child_entered_tree.connect(func(node: Node) -> void:
		if node.is_class("Worker"):
			made.append(node)
			node.wheatCollected.connect(func() -> void: deliveries[0] += 1))
	root.add_child(scene)
	await frames(SECONDS * 60)
	var total: Label = playground.get_node("CanvasLayer/Total")
	check_equal("%s: %d workers" % [name, workers], made.size(), workers)
	check("%s: wheat delivered within %d s, as the Total label shows" % [name, SECONDS],
			deliveries[0] > 0 and total.text == str(deliveries[0]),
			"%d deliveries, the label reads %s" % [deliveries[0], total.text])
	scene.free()
	await process_frame


func polygon_area(polygon: NavigationPolygon) -> float:
	var vertices := polygon.get_vertices()
	var area := 0.0
	for index in polygon.get_polygon_count():
		var points := PackedVector2Array()
		for vertex in polygon.get_polygon(index):
			points.append(vertices[vertex])
		area += absf(shoelace(points))
	return area


func shoelace(points: PackedVector2Array) -> float:
	var twice := 0.0
	for index in points.size():
		twice += points[index].cross(points[(index + 1) % points.size()])
	return twice / 2.0


func polygon_bounds(polygon: NavigationPolygon) -> Rect2:
	return points_bounds(polygon.get_vertices()) if polygon else Rect2()


func points_bounds(points: PackedVector2Array) -> Rect2:
	if points.is_empty():
		return Rect2()
	var bounds := Rect2(points[0], Vector2.ZERO)
	for point in points:
		bounds = bounds.expand(point)
	return bounds
