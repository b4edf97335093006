## The base of a group script run with --script: prints the result lines that run.py tallies.
##
## A group extends this file, overrides run() (it may await frames) and frees what it made.
## When run() returns, the tree quits with 0; a group that never finishes is stopped after
## frame_limit frames with a failing line, so that a script error costs no timeout.
extends SceneTree

const _ShortestText = preload("res://lib/seconds.gd")

var frame_limit := 7200
var _frames := 0
var _finished := false
var _quit_case := ""
var _quit_deadline := -1
var _quit_started := 0


func run() -> void:
	pass


func _initialize() -> void:
	_main()


func _main() -> void:
	await process_frame
	await run()
	_finished = true
	if _quit_deadline < 0:
		quit(0)


func _process(_delta: float) -> bool:
	_frames += 1
	if _quit_deadline >= 0 and _frames > _quit_deadline:
		fail(_quit_case, "the game still runs %d frames later" % (_frames - _quit_started))
		quit(1)
		return true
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
	if not same and got is Array and want is Array:
		for i in mini(got.size(), want.size()):
			if typeof(got[i]) != typeof(want[i]) or got[i] != want[i]:
				return check(name, false, "entry %d: got %s, expected %s" % [i, describe(got[i]), describe(want[i])])
		return check(name, false, "got %d entries, expected %d" % [got.size(), want.size()])
	return check(name, same, "got %s, expected %s" % [describe(got), describe(want)])


## The next line the run must write to standard error, in order with the others.
func expect_stderr(line: String) -> void:
	print("expect-stderr ", line)


## The next line the game prints on standard output. Once a run announces one, its standard
## output (without result lines) must be exactly the announced lines, in order.
func expect_stdout(line: String) -> void:
	print("expect-stdout ", line)


## The run fails if it ever prints this line on standard output.
func forbid_stdout(line: String) -> void:
	print("forbid-stdout ", line)


## An error the engine must report, matched by part of its text, in order with the others;
## the run's clean-run check excuses it.
func expect_error(text: String) -> void:
	print("expect-error ", text)


## The engine may report errors or warnings containing text, any number of them, none as well:
## for what an engine reports in its own words where another engine says nothing.
func allow_error(text: String) -> void:
	print("allow-error ", text)


## Something the group just did must end the game with exit code 0 within a few frames. Call
## it last in run(): the tree then waits for that quit instead of quitting itself, and nothing
## is left suspended when the game ends.
func expect_quit(name: String, within_frames := 5) -> void:
	expect_exit(0, name)
	_quit_case = name
	_quit_started = _frames
	_quit_deadline = _frames + within_frames


## A case that fails with why if the run ends before it reports the case passed or failed,
## for a step that might end the game.
func pending(name: String, why: String) -> void:
	print("pending ", name, " - ", why)


## The case passes when the process exits with this code (for cases that end the run).
func expect_exit(code: int, name: String) -> void:
	print("expect-exit ", code, " ", name)


func describe(value: Variant) -> String:
	if value is Object:
		return value.get_class() if is_instance_valid(value) else "a freed object"
	if value is Dictionary or value is Array:
		return str(value)
	if value is float:
		return "float(%s)" % _ShortestText.text(value)  # every digit: var_to_str keeps only 6
	return "%s(%s)" % [type_string(typeof(value)), var_to_str(value)]


func frames(count: int) -> void:
	for i in count:
		await process_frame
