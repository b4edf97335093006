## library: tests
## run: --script res://groups/native.gd -- entry
## run: --script res://groups/native.gd -- members
## run: --script res://groups/native.gd -- playground
## run: --script res://groups/native.gd -- spawner_settings
## run: --script res://groups/native.gd -- spawner_loop
## run: --script res://groups/native.gd -- worker
## timeout: 300
##
## The product's C++ cases (tests/native/), compiled into the test build of the library and
## played here in the engine, one suite an engine process: the test build's NativeTests node
## plays a suite's cases one after the other and prints their result lines itself. Every line the
## suite's run prints on standard output is announced by the case that prints it.
extends "res://lib/engine_test.gd"

const ChildEngine = preload("res://lib/child_engine.gd")

const END := "native suite finished"


func run() -> void:
	frame_limit = 100000
	var suite: String = OS.get_cmdline_user_args()[0]
	if suite == "bind-unregistered-class":
		# The child of the members run: binding members of a class that was never registered must
		# stop the process with the library's message.
		var crashing: Node = ClassDB.instantiate("NativeTests")
		crashing.bind_unregistered_class()
		crashing.free()
		return
	if not check("%s: the test build is loaded" % suite, ClassDB.class_exists("NativeTests"),
			"no NativeTests class: this group plays the test build of the library"):
		return
	var tests: Node = ClassDB.instantiate("NativeTests")
	root.add_child(tests)
	if check("%s: the suite exists" % suite, tests.run(suite), "not among %s" % tests.suite_names()):
		await tests.finished
	# It is still emitting `finished` as this resumes.
	tests.queue_free()
	await process_frame
	if suite == "members":
		unregistered_class_is_refused()
	# The last line: announced, it makes every other line the run printed answer to an announcement.
	expect_stdout(END)
	print(END)


func unregistered_class_is_refused() -> void:
	const NAME := "members: binding the members of an unregistered class stops the process with its message"
	if OS.get_name() == "Windows":
		# Wine reports a crashed process on the standard error of the engine that started it.
		print("skip %s - under Wine the child's crash report reaches this run's standard error" % NAME)
		return
	var child := ChildEngine.run(["--script", "res://groups/native.gd", "--", "bind-unregistered-class"])
	var lines: PackedStringArray = child.lines
	var message := lines.find("ERROR: Assertion failed")
	var refused := message >= 0 and message + 1 < lines.size() and lines[message + 1].contains("member_cases.cpp:")
	check(NAME, refused and child.code != 0, "exit %d, last lines: %s" % [child.code, " | ".join(lines.slice(-8))])
