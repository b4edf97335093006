## Run in the editor (-e --script) by groups/editor_look.gd on the demo project: opens the demo's
## scenes and checks that the scene dock shows the classes' own icons, and that the editor's
## help shows each class's reference from doc_classes/. Prints its result lines between the
## markers BEGIN and END.
extends SceneTree

const ClassReference := preload("res://lib/class_reference_reader.gd")
const Allowances := preload("res://lib/allowances.gd")
const BEGIN := "editor look: begin"
const END := "editor look: end"
const WARM := "editor look: the help's cache is built"
const CLASSES := ["Playground", "Spawner", "Worker"]
const SCENES := {"res://main.tscn": ["Playground", "Spawner"], "res://worker.tscn": ["Worker"]}


func _initialize() -> void:
	_main()


func _main() -> void:
	if OS.get_cmdline_user_args().has("--warm-up"):
		await warm_up()
		quit(0)
		return
	await frames(30)
	print(BEGIN)
	var icons := ConfigFile.new()
	icons.load("res://addons/quillmoor/quillmoor.gdextension")
	for scene in SCENES:
		EditorInterface.open_scene_from_path(scene)
		await frames(10)
		for name in SCENES[scene]:
			check_icon(name, icons.get_value("icons", name, ""))
	for name in CLASSES:
		EditorInterface.get_script_editor().goto_help("class_name:" + name)
		var reference := ClassReference.read("res://doc_classes/%s.xml" % name)
		# The help builds its pages in the background, slowly on a first start.
		var missing := missing_from_help(name, reference)
		var give_up := Time.get_ticks_msec() + 30000
		while not missing.is_empty() and Time.get_ticks_msec() < give_up:
			await process_frame
			missing = missing_from_help(name, reference)
		check("help: %s shows its reference" % name, missing.is_empty(), "missing: " + " | ".join(missing))
	check_property_types()
	print(END)
	quit(0)


## Waits until the editor has saved its help's cache of the class reference. Godot 4.3 shows the
## reference of extension classes only in editors that start with that cache, not in the one
## that builds it (the first start of an engine version for a user).
func warm_up() -> void:
	var cache := EditorInterface.get_editor_paths().get_cache_dir()
	var give_up := Time.get_ticks_msec() + 120000
	var last_size := -1
	while Time.get_ticks_msec() < give_up:
		var size := cache_size(cache)
		# Written out whole once its size holds for a second.
		if size > 0 and size == last_size:
			print(WARM)
			return
		last_size = size
		var next := Time.get_ticks_msec() + 1000
		while Time.get_ticks_msec() < next:
			await process_frame


## The size of the help's cache file in the folder, 0 while there is none.
func cache_size(folder: String) -> int:
	for file in DirAccess.get_files_at(folder):
		if file.begins_with("editor_doc_cache"):
			var opened := FileAccess.open(folder.path_join(file), FileAccess.READ)
			return opened.get_length() if opened else 0
	return 0


## The scene dock's item for the node of this class shows the icon that the .gdextension names.
func check_icon(name: String, path: String) -> void:
	var item := find_item(scene_dock_tree().get_root(), name)
	var icon: Texture2D = item.get_icon(0) if item else null
	check("scene dock: %s shows %s" % [name, path], path != "" and icon != null and icon.resource_path == path,
			"no %s item" % name if item == null else "its icon is %s" % (icon.resource_path if icon else "none"))


## The texts of the class's reference (its descriptions, a line each for the full one) that its
## help page does not show, each cut short; the page is the one the script editor shows now.
func missing_from_help(name: String, reference: Dictionary) -> Array:
	var page := ClassReference.plain(help_text(name))
	var texts := [reference.brief]
	texts.append_array(reference.description.split("\n"))
	for section in ["members", "methods", "signals", "constants"]:
		texts.append_array(reference[section].values())
	var missing := []
	for text in texts:
		var shown := ClassReference.plain(text)
		if shown != "" and not page.contains(shown):
			missing.append(shown.left(60))
	return missing


## The help's table of the spawner's properties names each one's value type, as typed GDScript
## sees it.
func check_property_types() -> void:
	EditorInterface.get_script_editor().goto_help("class_name:Spawner")
	await frames(5)
	var page := ClassReference.plain(help_text("Spawner"))
	for row in ["Playground playground", "TileMapLayer tilemap", "PackedScene workerScene", "float speed",
			"int total"]:
		check("help: Spawner's properties show %s" % row, page.contains(row), page.left(400))


func scene_dock_tree() -> Tree:
	var dock := find_by_class(root, "SceneTreeDock")
	var editor := find_by_class(dock, "SceneTreeEditor") if dock else null
	return find_by_class(editor, "Tree") if editor else null


## The text of the script editor's help page of this class, empty while there is none.
func help_text(name: String) -> String:
	for help in find_all_by_class(root, "EditorHelp"):
		var label := find_by_class(help, "RichTextLabel")
		var text: String = Allowances.help_text(label.get_parsed_text()) if label else ""
		if text.begins_with("Class:") and text.get_slice("\n", 0).get_slice(":", 1).strip_edges() == name:
			return text
	return ""


func find_item(item: TreeItem, text: String) -> TreeItem:
	while item:
		if item.get_text(0) == text:
			return item
		var found := find_item(item.get_first_child(), text)
		if found:
			return found
		item = item.get_next()
	return null


func find_by_class(node: Node, name: String) -> Node:
	if node.get_class() == name:
		return node
	for child in node.get_children(true):
		var found := find_by_class(child, name)
		if found:
			return found
	return null


func find_all_by_class(node: Node, name: String) -> Array[Node]:
	var found: Array[Node] = []
	if node.get_class() == name:
		found.append(node)
	for child in node.get_children(true):
		found.append_array(find_all_by_class(child, name))
	return found


func frames(count: int) -> void:
	for i in count:
		await process_frame


func check(name: String, passed: bool, why := "failed") -> void:
	print(("ok " if passed else "not ok ") + name + ("" if passed else " - " + why))
