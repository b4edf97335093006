// What a read scene file holds once every value is checked: its resources and its nodes, in
// file order, and the signal connections between them. instantiate() replays it.
#pragma once

#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/ref.hpp>
#include <godot_cpp/variant/variant.hpp>

#include <memory>
#include <string>
#include <vector>

namespace offline::scene {

struct PropertyValue {
	godot::StringName name;
	godot::Variant value;
	int line = 0;
};

struct NodeEntry {
	int line = 0;
	std::string name;
	godot::StringName type; // empty for an instanced scene
	godot::Ref<godot::PackedScene> instance;
	int parent = -1; // index of the parent entry; -1 for the root
	std::vector<PropertyValue> properties;
	// NodePath values of the node_paths properties, set as nodes once every node exists.
	std::vector<PropertyValue> node_paths;
};

struct ConnectionEntry {
	int line = 0;
	int from = 0;
	int to = 0;
	godot::StringName signal;
	godot::StringName method;
	uint32_t flags = 0;
};

struct SceneData {
	std::string file_name;
	// Every resource of the file, alive as long as the scene is.
	std::vector<godot::Variant> resources;
	std::vector<NodeEntry> nodes;
	std::vector<ConnectionEntry> connections;
	// What one instance makes: the nodes of this file and of the scenes it instances.
	int64_t node_count = 0;
	// The levels of one instance, its root the first, instanced scenes' levels included.
	int depth = 0;
	std::vector<int> node_depths; // each node's level in an instance, by entry
	// What one instance holds by the scene budget: with the scenes it instances, and without.
	int64_t instance_bytes = 0;
	int64_t own_bytes = 0;

	// A new copy of the scene's nodes, owned by the caller; null when a node cannot be made.
	godot::Node *instantiate() const;

private:
	godot::Node *create_node(const NodeEntry &p_entry) const;
	void resolve_node_paths(const std::vector<godot::Node *> &p_made) const;
	void connect_signals(const std::vector<godot::Node *> &p_made) const;
	std::string where(int p_line) const { return file_name + ":" + std::to_string(p_line) + ": "; }
};

// The PackedScene resource whose instantiate() replays p_data; p_path is its resource path.
godot::Ref<godot::PackedScene> make_packed_scene(std::shared_ptr<const SceneData> p_data, const std::string &p_path);

} // namespace offline::scene
