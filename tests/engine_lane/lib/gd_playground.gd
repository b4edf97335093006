# The scoreboard as a Godot user would write it in GDScript: counts deliveries into
# CanvasLayer/Total, shows the elapsed seconds in CanvasLayer/Test, quits on ui_cancel.
extends Node2D

var wheat := 0
var elapsed := 0.0


func onWheatCollected() -> void:
	wheat += 1
	var label := get_node_or_null("CanvasLayer/Total") as Label
	if label != null:
		label.text = str(wheat)


func _process(delta: float) -> void:
	elapsed += delta
	var label := get_node_or_null("CanvasLayer/Test") as Label
	if label != null:
		label.text = str(elapsed)


func _unhandled_input(event: InputEvent) -> void:
	if event.is_action_pressed("ui_cancel"):
		get_tree().quit(0)
