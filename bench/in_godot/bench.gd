# Times a crowd of the extension's workers against a crowd of GDScript workers on the demo farm.
#
# Each round spawns the crowd over the farm's walkable cells, lets it run for a warm-up, then
# times every frame by the wall clock, frees the crowd and does the same with the other kind.
# The kinds alternate which goes first, and both start from the same positions and the same
# random seed. Arguments, after "--" on the engine's command line:
#   --workers N      crowd size (default 200)
#   --rounds N       rounds of extension and GDScript (default 3)
#   --warmup N       frames run before timing (default 60)
#   --frames N       frames timed per crowd (default 240)
#   --only KIND      extension or gdscript: time one kind only
#   --hold S         with --only: after the warm-up, run untimed frames for S seconds of wall
#                    time between the lines "hold: start" and "hold: end" (for a profiler)
extends Node

const EXTENSION := "extension"
const GDSCRIPT := "gdscript"
const ROCK_TILE := Vector2i(1, 0)
const SPAWN_JITTER := 12.0

var workers := 200
var rounds := 3
var warmup := 60
var frames := 240
var only := ""
var hold := 0.0

var farm: Node
var spawner: Node2D
var tilemap: TileMapLayer
var gd_worker_scene: PackedScene = load("res://gd_worker.tscn")


func _ready() -> void:
	if not read_arguments():
		get_tree().quit(2)
		return
	farm = load("res://main.tscn").instantiate()
	spawner = farm.get_node("Spawner")
	tilemap = farm.get_node("TileMapLayer")
	# The scene's own spawning sequence must add nobody while a crowd is timed: its one cycle
	# waits for longer than any run.
	spawner.speed = 1.0e9
	spawner.total = 1
	add_child(farm)
	run.call_deferred()


func read_arguments() -> bool:
	var args := OS.get_cmdline_user_args()
	var i := 0
	while i < args.size():
		var flag := args[i]
		if i + 1 >= args.size():
			printerr("bench: %s needs a value" % flag)
			return false
		var value := args[i + 1]
		match flag:
			"--workers":
				workers = value.to_int()
			"--rounds":
				rounds = value.to_int()
			"--warmup":
				warmup = value.to_int()
			"--frames":
				frames = value.to_int()
			"--only":
				only = value
			"--hold":
				hold = value.to_float()
			_:
				printerr("bench: unknown option %s" % flag)
				return false
		i += 2
	if workers < 1 or rounds < 1 or warmup < 0 or frames < 1:
		printerr("bench: --workers, --rounds and --frames must be at least 1, --warmup at least 0")
		return false
	if only not in ["", EXTENSION, GDSCRIPT]:
		printerr("bench: --only takes extension or gdscript")
		return false
	return true


func run() -> void:
	if hold > 0.0 and only != "":
		await hold_crowd(only)
	else:
		await compare()
	remove_child(farm)
	farm.free()
	get_tree().quit(0)


func compare() -> void:
	var kinds := [EXTENSION, GDSCRIPT] if only == "" else [only]
	var frame_times := {}
	var cpu_times := {}
	for kind in kinds:
		frame_times[kind] = PackedFloat64Array()
		cpu_times[kind] = PackedFloat64Array()
	var round_ratios := PackedFloat64Array()
	var cpu_round_ratios := PackedFloat64Array()
	var neighbours := PackedFloat64Array()
	for round_index in rounds:
		var order := kinds.duplicate()
		if round_index % 2 == 1:
			order.reverse()
		var runs := {}
		for kind in order:
			var timing := await time_crowd(kind)
			runs[kind] = timing
			print("round %d %s %d workers: median %.1f us/frame; main thread %.1f us on a CPU, %.1f us waiting for one" % [
					round_index + 1, kind, workers, median(timing.times), timing.cpu_us, timing.wait_us])
			frame_times[kind].append_array(timing.times)
			cpu_times[kind].append(timing.cpu_us)
			if kind == GDSCRIPT:
				neighbours.append(timing.neighbours)
		if kinds.size() == 2:
			round_ratios.append(median(runs[GDSCRIPT].times) / median(runs[EXTENSION].times))
			cpu_round_ratios.append(runs[GDSCRIPT].cpu_us / runs[EXTENSION].cpu_us)
			print("round %d: the same worker of each kind ends %.2f px apart on average" % [
					round_index + 1, mean_gap(runs[EXTENSION].positions, runs[GDSCRIPT].positions)])
	print(result_line(kinds, frame_times, cpu_times, round_ratios, cpu_round_ratios, neighbours))


# One crowd of a kind: spawned, warmed up, timed, and freed.
func time_crowd(kind: String) -> Dictionary:
	var crowd := await spawn_crowd(kind)
	await frames_passed(warmup)
	var timing := await timed_frames()
	timing.positions = positions_of(crowd)
	if kind == GDSCRIPT:
		timing.neighbours = mean_neighbours(crowd)
	await free_crowd(crowd)
	return timing


func result_line(kinds: Array, frame_times: Dictionary, cpu_times: Dictionary,
		round_ratios: PackedFloat64Array, cpu_round_ratios: PackedFloat64Array,
		neighbours: PackedFloat64Array) -> String:
	var line := "result workers=%d rounds=%d frames=%d" % [workers, rounds, frames]
	for kind in kinds:
		line += " %s_us=%.1f %s_cpu_us=%.1f" % [kind, median(frame_times[kind]), kind, median(cpu_times[kind])]
	if kinds.size() == 2:
		# The ratio of the medians of all frames, and the median of each round's own ratio: a
		# machine whose load drifts moves the first more than the second.
		line += " ratio=%.3f" % (median(frame_times[GDSCRIPT]) / median(frame_times[EXTENSION]))
		line += " round_ratio=%.3f" % median(round_ratios)
		line += " cpu_ratio=%.3f" % (median(cpu_times[GDSCRIPT]) / median(cpu_times[EXTENSION]))
		# How far the rounds spread: the lowest and highest of the rounds' own ratios.
		line += " round_ratio_min=%.3f round_ratio_max=%.3f" % [minf_of(round_ratios), maxf_of(round_ratios)]
		line += " cpu_round_ratio=%.3f cpu_round_ratio_min=%.3f cpu_round_ratio_max=%.3f" % [
				median(cpu_round_ratios), minf_of(cpu_round_ratios), maxf_of(cpu_round_ratios)]
	if not neighbours.is_empty():
		line += " neighbours=%.1f" % median(neighbours)
	return line


# Keeps one crowd running so that a profiler can attach between the two lines.
func hold_crowd(kind: String) -> void:
	var crowd := await spawn_crowd(kind)
	await frames_passed(warmup)
	print("hold: start")
	var end := Time.get_ticks_usec() + int(hold * 1.0e6)
	var count := 0
	while Time.get_ticks_usec() < end:
		await get_tree().process_frame
		count += 1
	print("hold: end, %d frames" % count)
	await free_crowd(crowd)


func spawn_crowd(kind: String) -> Array[Node2D]:
	seed(workers) # both kinds draw the same destinations in the same order
	var spots := spawn_spots()
	var crowd: Array[Node2D] = []
	var parent := spawner.get_parent()
	var playground := farm
	for spot in spots:
		if kind == EXTENSION:
			# The spawner puts its worker where it stands, beside itself.
			spawner.position = spot
			spawner.toto()
			crowd.append(parent.get_child(parent.get_child_count() - 1))
		else:
			var worker := gd_worker_scene.instantiate()
			worker.position = spot
			worker.tilemap = tilemap
			parent.add_child(worker)
			worker.wheatCollected.connect(playground.onWheatCollected)
			crowd.append(worker)
	await get_tree().process_frame
	return crowd


# Points spread over the walkable cells, the same for every crowd of a size.
func spawn_spots() -> Array[Vector2]:
	var cells: Array[Vector2i] = []
	for cell in tilemap.get_used_cells():
		if tilemap.get_cell_atlas_coords(cell) != ROCK_TILE:
			cells.append(cell)
	var rng := RandomNumberGenerator.new()
	rng.seed = 7
	var spots: Array[Vector2] = []
	for i in workers:
		var cell := cells[rng.randi_range(0, cells.size() - 1)]
		var jitter := Vector2(rng.randf_range(-SPAWN_JITTER, SPAWN_JITTER), rng.randf_range(-SPAWN_JITTER, SPAWN_JITTER))
		spots.append(tilemap.to_global(tilemap.map_to_local(cell)) + jitter)
	return spots


func free_crowd(crowd: Array[Node2D]) -> void:
	for worker in crowd:
		worker.free()
	crowd.clear()
	await frames_passed(3)


func frames_passed(count: int) -> void:
	for i in count:
		await get_tree().process_frame


# Wall time from one frame's process step to the next: the whole frame, physics tick included.
# Also, per frame on average, the main thread's time on a CPU and its time waiting for one, as
# the kernel counts them: on a loaded machine the wall time holds the wait as well.
func timed_frames() -> Dictionary:
	var times := PackedFloat64Array()
	await get_tree().process_frame
	var start := main_thread_schedstat()
	var previous := Time.get_ticks_usec()
	for i in frames:
		await get_tree().process_frame
		var now := Time.get_ticks_usec()
		times.append(now - previous)
		previous = now
	var end := main_thread_schedstat()
	var timing := {times = times, cpu_us = -1.0, wait_us = -1.0}
	if start.size() == 2 and end.size() == 2:
		timing.cpu_us = (end[0] - start[0]) / 1000.0 / frames
		timing.wait_us = (end[1] - start[1]) / 1000.0 / frames
	return timing


# Nanoseconds on a CPU and waiting for one, from Linux's /proc; empty where there is none.
func main_thread_schedstat() -> PackedInt64Array:
	var path := "/proc/self/task/%d/schedstat" % OS.get_process_id()
	var file := FileAccess.open(path, FileAccess.READ)
	if file == null:
		return PackedInt64Array()
	var fields := file.get_line().split(" ", false)
	if fields.size() < 2:
		return PackedInt64Array()
	return PackedInt64Array([fields[0].to_int(), fields[1].to_int()])


func mean_neighbours(crowd: Array[Node2D]) -> float:
	var total := 0
	for worker in crowd:
		total += worker.nearby_units.size()
	return float(total) / crowd.size()


func positions_of(crowd: Array[Node2D]) -> PackedVector2Array:
	var positions := PackedVector2Array()
	for worker in crowd:
		positions.append(worker.global_position)
	return positions


# Both kinds start from the same spots with the same seed: workers that walk and push alike
# stay close to their counterparts of the other kind.
func mean_gap(p_first: PackedVector2Array, p_second: PackedVector2Array) -> float:
	var total := 0.0
	for i in p_first.size():
		total += p_first[i].distance_to(p_second[i])
	return total / p_first.size()


func median(values: PackedFloat64Array) -> float:
	var sorted := values.duplicate()
	sorted.sort()
	var middle := sorted.size() / 2
	if sorted.size() % 2 == 1:
		return sorted[middle]
	return (sorted[middle - 1] + sorted[middle]) / 2.0


func minf_of(values: PackedFloat64Array) -> float:
	var lowest := INF
	for value in values:
		lowest = minf(lowest, value)
	return lowest


func maxf_of(values: PackedFloat64Array) -> float:
	var highest := -INF
	for value in values:
		highest = maxf(highest, value)
	return highest
