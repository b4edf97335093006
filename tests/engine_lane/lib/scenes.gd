## Small scenes built in code for the groups, so that no fixture depends on an import.
extends RefCounted


## A Playground with CanvasLayer/Test and CanvasLayer/Total, showing their scene texts.
static func playground() -> Node:
	var root: Node = ClassDB.instantiate("Playground")
	root.name = "Playground"
	var layer := CanvasLayer.new()
	layer.name = "CanvasLayer"
	root.add_child(layer)
	for label_name in ["Test", "Total"]:
		var label := Label.new()
		label.name = label_name
		label.text = "scene text"
		layer.add_child(label)
	return root


## A worker scene with the three children a Worker looks for; root_class may be another class
## to make a scene whose root is not a Worker.
static func worker_scene(root_class := "Worker") -> PackedScene:
	var root: Node = ClassDB.instantiate(root_class)
	root.name = root_class
	var children: Array[Node] = [NavigationAgent2D.new(), Area2D.new(), Node2D.new()]
	for pair in [[children[0], "NavigationAgent2D"], [children[1], "Area2D"], [children[2], "HeldItem"]]:
		pair[0].name = pair[1]
		root.add_child(pair[0])
		pair[0].owner = root
	var circle := CollisionShape2D.new()
	circle.shape = CircleShape2D.new()
	children[1].add_child(circle)
	circle.owner = root
	var scene := PackedScene.new()
	scene.pack(root)
	root.free()
	return scene


## A Spawner with the given settings, added under parent.
static func spawner(parent: Node, settings: Dictionary) -> Node:
	var node: Node = ClassDB.instantiate("Spawner")
	node.name = "Spawner"
	for key in settings:
		node.set(key, settings[key])
	parent.add_child(node)
	return node


## The children of parent that are Workers.
static func workers(parent: Node) -> Array[Node]:
	var found: Array[Node] = []
	for child in parent.get_children():
		if child.is_class("Worker"):
			found.append(child)
	return found
