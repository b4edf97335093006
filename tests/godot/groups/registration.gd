extends "res://lib/engine_test.gd"

func run() -> void:
	check_equal("Spawner exists", ClassDB.class_exists("Spawner"), true)
	var s = ClassDB.instantiate("Spawner")
	expect_stderr("Unable to set `speed`, argument is not Double")
	s.speed = 1
	check_equal("speed kept", s.speed, 0.15)
	s.free()
