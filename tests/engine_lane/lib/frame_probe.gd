## Reports each process frame after the other nodes of the tree have processed it.
extends Node

signal processed(delta: float)


func _init() -> void:
	process_priority = 1000


func _process(delta: float) -> void:
	processed.emit(delta)
