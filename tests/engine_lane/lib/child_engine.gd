## Runs a second engine process on this run's project and reads what it printed, for groups
## whose subject is a process of its own: the doctool, or the editor, whose own exit with
## --script reports leaks that are no fault of the project.
extends RefCounted

## What this engine prints on every start that is no fault of the project.
const NOTICES: Array[String] = [
	"ERROR: No renderers available.",
	"WARNING: Some locales are not properly supported by selected Text Server and are disabled.",
]


## Runs the engine headless on this project with the arguments. Returns the exit code and
## every line printed, standard output and standard error together in the order written.
static func run(arguments: Array[String]) -> Dictionary:
	var all: Array[String] = ["--headless", "--path", ProjectSettings.globalize_path("res://")]
	all.append_array(arguments)
	var output := []
	# In the lane's ASan row a child checks no leaks at exit: nothing judges a child's reports
	# but its crash, and LeakSanitizer's own check now and then fails as a process exits.
	var sanitized := OS.get_environment("QUILLMOOR_LANE_SANITIZERS") == "1"
	var options := OS.get_environment("ASAN_OPTIONS")
	if sanitized:
		OS.set_environment("ASAN_OPTIONS", options.replace("detect_leaks=1", "detect_leaks=0"))
	var code := OS.execute(OS.get_executable_path(), all, output, true)
	if sanitized:
		OS.set_environment("ASAN_OPTIONS", options)
	var text: String = output[0] if not output.is_empty() else ""
	# Godot for Windows ends its lines with "\r\n".
	return {"code": code, "lines": text.replace("\r\n", "\n").split("\n")}


## The lines that report a fault (errors, warnings, crashes), without the documented notices.
static func faults(lines: PackedStringArray) -> PackedStringArray:
	var fault := RegEx.create_from_string(
			"^(SCRIPT ERROR|USER SCRIPT ERROR|ERROR|USER ERROR|WARNING|USER WARNING|SCRIPT WARNING|"
			+ "USER SCRIPT WARNING):|leaked at exit|Program crashed|handle_crash")
	var found := PackedStringArray()
	for line in lines:
		if fault.search(line) != null and not NOTICES.has(line.strip_edges()):
			found.append(line.strip_edges())
	return found


## The lines from the one that is exactly begin up to, not including, the one that is exactly
## end; empty when begin is missing, up to the last line when end is.
static func between(lines: PackedStringArray, begin: String, end: String) -> PackedStringArray:
	var start := lines.find(begin)
	if start < 0:
		return PackedStringArray()
	var stop := lines.find(end, start + 1)
	return lines.slice(start + 1, stop if stop >= 0 else lines.size())


## The child's own result lines, "ok ..." and "not ok ...", to print as this run's.
static func result_lines(lines: PackedStringArray) -> PackedStringArray:
	var results := PackedStringArray()
	for line in lines:
		if line.begins_with("ok ") or line.begins_with("not ok "):
			results.append(line)
	return results
