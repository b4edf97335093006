/*
 * Builds live node trees from the entries of a scene that has been read. Nodes are made in file
 * order, each named, given its properties and added to its parent; node paths and signals come
 * last, because they may refer to any node of the tree. The list of made nodes runs parallel to
 * the entries, so an entry's index finds its node. make_packed_scene wraps the data in a
 * PackedScene that repeats this for each instance.
 */
#include "scene_data.hpp"
#include <core/scene_access.hpp>

#include "instance_cost.hpp"
#include "text_cursor.hpp"

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>
#include <godot_cpp/core/memory.hpp>
#include <offline/text.hpp>

namespace offline::scene {

using namespace godot;

Node *SceneData::create_node(const NodeEntry &p_entry) const {
	if (p_entry.instance.is_valid()) {
		return p_entry.instance->instantiate();
	}
	Node *node = Object::cast_to<Node>(static_cast<Object *>(ClassDB::instantiate(p_entry.type)));
	if (!node) {
		ERR_PRINT(offline::printable(where(p_entry.line) + "cannot create node '" + p_entry.name + "' of class '" +
									 offline::std_string(p_entry.type) + "'.")
						  .c_str());
	}
	return node;
}

// Nodes are not reference counted, so the Variant that ClassDB::instantiate returns does not own them.
Node *SceneData::instantiate() const {
	// The instances this one makes of other scenes take their own share.
	if (!reserve(own_bytes, file_name)) {
		return nullptr;
	}
	std::vector<Node *> made;
	made.reserve(nodes.size());
	for (const NodeEntry &entry : nodes) {
		Node *node = create_node(entry);
		if (!node) {
			// Deleting the root frees the children added so far. Only when the root itself could
			// not be made must the reserved bytes be given back by hand.
			if (!made.empty()) {
				memdelete(made.front());
			} else {
				release(own_bytes);
			}
			return nullptr;
		}
		if (made.empty()) {
			// From here the root carries own_bytes, so the later failure paths delete it and do
			// not call release.
			SceneAccess::add_scene_bytes(node, own_bytes);
		}
		node->set_name(String(entry.name));
		for (const PropertyValue &property : entry.properties) {
			node->set(property.name, property.value);
		}
		if (entry.parent >= 0) {
			made[size_t(entry.parent)]->add_child(node);
			// Refused (the engine said why): the instance fails whole, leaving nothing behind.
			if (node->get_parent() != made[size_t(entry.parent)]) {
				// The refused node is not under the root, so deleting the root alone would leak
				// it.
				memdelete(node);
				memdelete(made.front());
				return nullptr;
			}
			// An owner must be an ancestor, so this has to follow add_child.
			node->set_owner(made.front());
		}
		made.push_back(node);
	}
	resolve_node_paths(made);
	connect_signals(made);
	return made.front();
}

// As the engine does, a path that leads nowhere leaves the property unset and is reported.
void SceneData::resolve_node_paths(const std::vector<Node *> &p_made) const {
	for (size_t i = 0; i < nodes.size(); i++) {
		for (const PropertyValue &property : nodes[i].node_paths) {
			// The path starts at the node itself: "../B" leads from A to its sibling B.
			NodePath path = property.value;
			Node *target = p_made[i]->get_node_or_null(path);
			if (!target) {
				ERR_PRINT(offline::printable(where(property.line) + "node '" + nodes[i].name + "': the path \"" +
											 offline::std_string(String(path)) + "\" of '" +
											 offline::std_string(property.name) +
											 "' leads to no node; the property stays unset.")
								  .c_str());
				continue;
			}
			p_made[i]->set(property.name, Variant(static_cast<Object *>(target)));
		}
	}
}

void SceneData::connect_signals(const std::vector<Node *> &p_made) const {
	for (const ConnectionEntry &connection : connections) {
		Node *to = p_made[size_t(connection.to)];
		p_made[size_t(connection.from)]->connect(connection.signal, Callable(to, connection.method), connection.flags);
	}
}

Ref<PackedScene> make_packed_scene(std::shared_ptr<const SceneData> p_data, const std::string &p_path) {
	Ref<PackedScene> scene;
	scene.instantiate();
	scene->set_path(String(p_path));
	// The factory shares ownership of the data, which keeps the entries and resources alive as
	// long as the scene can be instantiated.
	SceneAccess::set_factory(scene.ptr(), [data = std::move(p_data)]() { return data->instantiate(); });
	return scene;
}

} // namespace offline::scene
