## The base of a group script run with --script: prints the result lines that run.py tallies.
##
## A group extends this file, overrides run() (it may await frames) and frees what it made.
## When run() returns, the tree quits with 0; a group that never finishes is stopped after
## frame_limit frames with a failing line, so that a script error costs no timeout.
extends SceneTree

var frame_limit := 7200
var _frames := 0
var _finished := false


func run() -> void:
	pass


func _initialize() -> void:
	_main()


func _main() -> void:
	await process_frame
	await run()
	_finished = true
	quit(0)


func _process(_delta: float) -> bool:
	_frames += 1
	if not _finished and _frames > frame_limit:
		fail("finishes", "still running after %d frames" % frame_limit)
		quit(1)
		return true
	return false


func pass_case(name: String) -> void:
	print("ok ", name)


func fail(name: String, why: String) -> void:
	print("not ok ", name, " - ", why)


func check(name: String, passed: bool, why := "failed") -> bool:
	if passed:
		pass_case(name)
	else:
		fail(name, why)
	return passed


## Passes when got == want with the same Variant type (1 and 1.0 differ).
func check_equal(name: String, got: Variant, want: Variant) -> bool:
	var same: bool = typeof(got) == typeof(want) and got == want
	return check(name, same, "got %s, expected %s" % [describe(got), describe(want)])


## The next line the run must write to standard error, in order with the others.
func expect_stderr(line: String) -> void:
	print("expect-stderr ", line)


## The case passes when the process exits with this code (for cases that end the run).
func expect_exit(code: int, name: String) -> void:
	print("expect-exit ", code, " ", name)


func describe(value: Variant) -> String:
	if value is Object:
		return value.get_class() if is_instance_valid(value) else "a freed object"
	return "%s(%s)" % [type_string(typeof(value)), var_to_str(value)]


func frames(count: int) -> void:
	for i in count:
		await process_frame
