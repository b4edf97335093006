## timeout: 120
## The class reference in doc_classes/ against the engine's own reflection: the doctool lists
## every class, property, method and signal that the library registers, and doc_classes/ must
## describe each of them, with nothing empty, and nothing the library does not have; given
## doc_classes/, the doctool must rewrite it unchanged.
extends "res://lib/engine_test.gd"

const ChildEngine := preload("res://lib/child_engine.gd")
const ClassReference := preload("res://lib/class_reference_reader.gd")
const Allowances := preload("res://lib/allowances.gd")
const CLASSES := ["Playground", "Spawner", "Worker"]
const OURS := "res://doc_classes"


func run() -> void:
	var folder := ProjectSettings.globalize_path("user://doctool")
	DirAccess.make_dir_recursive_absolute(folder)
	var doctool := ChildEngine.run(["--doctool", folder, "--gdextension-docs"])
	var faults := ChildEngine.faults(doctool.lines)
	check("the doctool runs clean", doctool.code == 0 and faults.is_empty(),
			"exit code %d; %s" % [doctool.code, " | ".join(faults)])

	var reflected := files_in(folder.path_join("doc_classes"))
	check_equal("the doctool lists the three classes", reflected, CLASSES)
	check_equal("doc_classes/ has a file for each class the engine lists, and no other", files_in(OURS), reflected)

	check_rewritten_unchanged(reflected)

	for name in reflected:
		var engine := ClassReference.read(folder.path_join("doc_classes").path_join(name + ".xml"))
		var ours := ClassReference.read(OURS.path_join(name + ".xml"))
		if not check(name + ": its file reads", not ours.has("error") and ours.name == name,
				ours.get("error", "the class is named '%s'" % ours.get("name"))):
			continue
		check_equal(name + ": parent class", ours.inherits, engine.inherits)
		check(name + ": brief and full description", ours.brief != "" and ours.description != "",
				"brief %d characters, description %d" % [ours.brief.length(), ours.description.length()])
		for section in ["members", "methods", "signals", "constants"]:
			compare_section(name, section, engine[section], ours[section])


## Given doc_classes/, the doctool keeps every description and brings the rest (types,
## defaults, accessors, order) up to date from the engine: nothing may change.
func check_rewritten_unchanged(names: Array) -> void:
	var folder := ProjectSettings.globalize_path("user://doctool-merged")
	DirAccess.make_dir_recursive_absolute(folder.path_join("doc_classes"))
	for name in names:
		DirAccess.copy_absolute(ProjectSettings.globalize_path(OURS.path_join(name + ".xml")),
				folder.path_join("doc_classes").path_join(name + ".xml"))
	var doctool := ChildEngine.run(["--doctool", folder, "--gdextension-docs"])
	for name in names:
		var ours := FileAccess.get_file_as_string(OURS.path_join(name + ".xml")).split("\n")
		var rewritten := PackedStringArray()
		for line in FileAccess.get_file_as_string(folder.path_join("doc_classes").path_join(name + ".xml")).split("\n"):
			rewritten.append(Allowances.doctool_line(line))
		var first := 0
		while first < mini(ours.size(), rewritten.size()) and ours[first] == rewritten[first]:
			first += 1
		var why := "exit code %d" % doctool.code
		if first < maxi(ours.size(), rewritten.size()):
			why = "line %d is %s, the engine writes %s" % [first + 1,
					ours[first].strip_edges() if first < ours.size() else "missing",
					rewritten[first].strip_edges() if first < rewritten.size() else "nothing"]
		check(name + ": the doctool rewrites its file unchanged", doctool.code == 0 and ours == rewritten, why)


## Every entry the engine lists is described in ours, and ours lists nothing else.
func compare_section(name: String, section: String, engine: Dictionary, ours: Dictionary) -> void:
	var missing := []
	var empty := []
	for entry in engine:
		if not ours.has(entry):
			missing.append(entry)
		elif ours[entry] == "":
			empty.append(entry)
	var extra := ours.keys().filter(func(entry): return not engine.has(entry))
	var problems := []
	if not missing.is_empty():
		problems.append("not described: " + ", ".join(missing))
	if not empty.is_empty():
		problems.append("empty description: " + ", ".join(empty))
	if not extra.is_empty():
		problems.append("described but not in the engine: " + ", ".join(extra))
	check("%s: %s (%d) described" % [name, section, engine.size()], problems.is_empty(), "; ".join(problems))


## The class names of the .xml files in a folder, sorted.
func files_in(folder: String) -> Array:
	var names := []
	for file in DirAccess.get_files_at(folder):
		if file.ends_with(".xml"):
			names.append(file.get_basename())
	names.sort()
	return names
