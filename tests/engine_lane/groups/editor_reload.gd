## timeout: 180
## sanitizers: skip the ASan row keeps the library loaded for its leak reports, so the editor cannot reload it
## Hot reload in the editor: the library promises reloadable = true. A child editor
## (lib/reload_in_editor.gd) reloads it twice; its result lines count here, and from the first
## reload to its last check it may print nothing else: no engine error, no refused value. Its
## exit, which reports the editor's own leaks after --script, is not looked at.
extends "res://lib/engine_test.gd"

const ChildEngine := preload("res://lib/child_engine.gd")
const Child := preload("res://lib/reload_in_editor.gd")


func run() -> void:
	var editor := ChildEngine.run(["-e", "--script", "res://lib/reload_in_editor.gd"])
	var lines := ChildEngine.between(editor.lines, Child.BEGIN, Child.END)
	var results := ChildEngine.result_lines(lines)
	for line in results:
		print(line)
	check("the editor reached the end of its checks", editor.lines.has(Child.END),
			"exit code %d, last lines: %s" % [editor.code, " | ".join(editor.lines.slice(-8))])
	var others := Array(lines).filter(func(line): return line != "" and not results.has(line))
	check("the reloads print nothing of their own", others.is_empty(), " | ".join(others.slice(0, 6)))
