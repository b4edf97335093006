## A farm of a fresh project: paints the tile map, adds a second spawner from code, counts
## the workers and their deliveries, and after SECONDS prints its result lines and quits.
extends Node

const SECONDS := 25.0
const SOURCE := 0
const GROUND := Vector2i(0, 0)
const STORAGE := Vector2i(3, 1)
const FIELD := Vector2i(3, 2)
const SPAWNERS := 2
const WORKERS_EACH := 2

var workers: Array[Worker] = []
var deliveries := 0
var elapsed := 0.0


func _ready() -> void:
	var playground: Playground = get_parent()
	var tile_map: TileMapLayer = playground.get_node("TileMapLayer")
	tile_map.tile_set = make_tile_set()
	for x in 8:
		for y in 3:
			tile_map.set_cell(Vector2i(x, y), SOURCE, GROUND)
	tile_map.set_cell(Vector2i(1, 1), SOURCE, STORAGE)
	tile_map.set_cell(Vector2i(6, 1), SOURCE, FIELD)
	playground.child_entered_tree.connect(_on_child_entered)

	var spawner := Spawner.new()
	spawner.name = "CodeSpawner"
	spawner.position = Vector2(48, 80)
	spawner.speed = 0.5
	spawner.total = WORKERS_EACH
	spawner.playground = playground
	spawner.tilemap = tile_map
	spawner.workerScene = load("res://worker.tscn")
	# The playground is still adding its children.
	playground.add_child.call_deferred(spawner)


func _physics_process(delta: float) -> void:
	elapsed += delta
	if elapsed < SECONDS:
		return
	set_physics_process(false)
	report()
	get_tree().quit()


func _on_child_entered(node: Node) -> void:
	if node is Worker:
		var worker := node as Worker
		workers.append(worker)
		worker.wheatCollected.connect(_on_wheat_collected)


func _on_wheat_collected() -> void:
	deliveries += 1


func report() -> void:
	var total: Label = get_node("../CanvasLayer/Total")
	check("both spawners made their workers", workers.size() == SPAWNERS * WORKERS_EACH,
			"%d workers" % workers.size())
	check("every worker delivered", deliveries >= workers.size(), "%d deliveries" % deliveries)
	check("the scoreboard counted each delivery", total.text == str(deliveries),
			"Total reads %s, %d deliveries" % [total.text, deliveries])


func check(name: String, passed: bool, why: String) -> void:
	print("ok %s" % name if passed else "not ok %s - %s" % [name, why])


func make_tile_set() -> TileSet:
	var image := Image.create(128, 96, false, Image.FORMAT_RGBA8)
	image.fill(Color.DARK_OLIVE_GREEN)
	var tile_set := TileSet.new()
	tile_set.tile_size = Vector2i(32, 32)
	tile_set.add_navigation_layer()
	var source := TileSetAtlasSource.new()
	source.texture = ImageTexture.create_from_image(image)
	source.texture_region_size = Vector2i(32, 32)
	tile_set.add_source(source, SOURCE)
	var square := NavigationPolygon.new()
	square.vertices = PackedVector2Array([Vector2(-16, -16), Vector2(16, -16), Vector2(16, 16), Vector2(-16, 16)])
	square.add_polygon(PackedInt32Array([0, 1, 2, 3]))
	for coords: Vector2i in [GROUND, STORAGE, FIELD]:
		source.create_tile(coords)
		source.get_tile_data(coords, 0).set_navigation_polygon(0, square)
	return tile_set
