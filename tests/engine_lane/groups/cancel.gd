## run: --script res://groups/cancel.gd -- press
## run: --script res://groups/cancel.gd -- press-with-modifiers
## run: --script res://groups/cancel.gd -- action-event
## run: --script res://groups/cancel.gd -- echo
## run: --script res://groups/cancel.gd -- release
## run: --script res://groups/cancel.gd -- other-key
##
## The cancel action quits the game with 0: one engine process per kind of input event, pushed
## into the running tree as a player's input would come.
extends "res://lib/engine_test.gd"

const Scenes = preload("res://lib/scenes.gd")


func escape(pressed: bool, echo := false) -> InputEventKey:
	var event := InputEventKey.new()
	event.keycode = KEY_ESCAPE
	event.physical_keycode = KEY_ESCAPE
	event.pressed = pressed
	event.echo = echo
	return event


func event_for(kind: String) -> InputEvent:
	match kind:
		"press":
			return escape(true)
		"press-with-modifiers":
			var event := escape(true)
			event.shift_pressed = true
			event.ctrl_pressed = true
			return event
		"action-event":
			var action := InputEventAction.new()
			action.action = "ui_cancel"
			action.pressed = true
			return action
		"echo":
			return escape(true, true)
		"release":
			return escape(false)
		"other-key":
			var enter := InputEventKey.new()
			enter.keycode = KEY_ENTER
			enter.physical_keycode = KEY_ENTER
			enter.pressed = true
			return enter
	return null


func run() -> void:
	var kind: String = OS.get_cmdline_user_args()[0]
	var playground := Scenes.playground()
	root.add_child(playground)
	await frames(2)
	if kind in ["press", "press-with-modifiers", "action-event"]:
		root.push_input(event_for(kind))
		expect_quit("%s quits with 0" % kind)
		return
	pending("%s does not quit" % kind, "the game quit on it")
	root.push_input(event_for(kind))
	await frames(5)
	pass_case("%s does not quit" % kind)
	# The same game still quits on a press, so it was listening all along.
	root.push_input(escape(true))
	expect_quit("a press after the %s quits with 0" % kind)
