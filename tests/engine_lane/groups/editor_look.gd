## project: demo
## timeout: 240
## The editor with the library, as a user opens the demo: the classes show their own icons and
## their reference in the help (lib/look_in_editor.gd, run as a child editor, after a first one
## has built the help's cache), and the editor prints no error or warning from its start to the
## end of those checks. Its exit, which reports the editor's own leaks after --script, is not
## looked at.
extends "res://lib/engine_test.gd"

const ChildEngine := preload("res://lib/child_engine.gd")
const Child := preload("res://lib/look_in_editor.gd")


func run() -> void:
	var first := ChildEngine.run(["-e", "--script", "res://lib/look_in_editor.gd", "--", "--warm-up"])
	check("a first editor builds the help's cache", first.lines.has(Child.WARM), " | ".join(first.lines.slice(-8)))
	var editor := ChildEngine.run(["-e", "--script", "res://lib/look_in_editor.gd"])
	for line in ChildEngine.result_lines(ChildEngine.between(editor.lines, Child.BEGIN, Child.END)):
		print(line)
	var end: int = editor.lines.find(Child.END)
	check("the editor reached the end of its checks", end >= 0,
			"exit code %d, last lines: %s" % [editor.code, " | ".join(editor.lines.slice(-8))])
	var faults := ChildEngine.faults(editor.lines.slice(0, end if end >= 0 else editor.lines.size()))
	check("the editor prints no error or warning", faults.is_empty(), " | ".join(faults.slice(0, 6)))
