// Reads the sections of one scene file and what they mean: the header, the resources, the
// nodes with their checked properties and the connections. Values come from the value parser,
// other scene files from the load session.
#pragma once

#include "load_session.hpp"
#include "scene_data.hpp"
#include "text_cursor.hpp"
#include "value_parser.hpp"

#include <godot_cpp/classes/node.hpp>
#include <offline/core.hpp>

#include <map>
#include <memory>
#include <string>

namespace offline::scene {

class SceneReader {
public:
	// Nodes one instance of a scene may make, its instanced scenes' included: scenes that
	// instance each other several times over grow exponentially.
	static constexpr int64_t MAX_NODES = int64_t(1) << 20;
	// Levels one instance may have: a tree holds offline::max_tree_depth, the root window one.
	static constexpr int MAX_DEPTH = offline::max_tree_depth - 1;

	SceneReader(LoadSession &p_session, const std::string &p_text, std::string p_file_name, std::string p_file_dir);
	SceneReader(const SceneReader &) = delete;
	SceneReader &operator=(const SceneReader &) = delete;

	// The whole file; false with error() set.
	bool read();
	const std::string &error() const { return cursor.error(); }

	std::shared_ptr<SceneData> data;
	godot::StringName root_class;

private:
	enum class Section { NONE, SCENE, EXT_RESOURCE, SUB_RESOURCE, NODE, CONNECTION };
	using Attributes = std::map<std::string, godot::Variant>;

	struct ExtResource {
		godot::Variant resource;
		godot::StringName scene_root_class; // set for a PackedScene
		int64_t scene_nodes = 0;
		int scene_depth = 0;
		int64_t scene_bytes = 0;
	};
	struct NodeDeleter {
		void operator()(godot::Node *p_node) const;
	};

	LoadSession &session;
	text::TextCursor cursor;
	text::ValueParser values;
	std::string file_dir;

	Section section = Section::NONE;
	std::string section_tag;
	bool seen_scene_header = false;
	godot::Object *current_resource = nullptr;
	// A throw-away instance of the current node's class, on which its values are tried.
	std::unique_ptr<godot::Node, NodeDeleter> probe;
	std::vector<std::string> current_node_paths;
	std::map<std::string, ExtResource> ext_resources;
	std::map<std::string, godot::Variant> sub_resources;
	std::map<std::string, int> node_by_path;

	bool fail_at(int p_line, const std::string &p_message) { return cursor.fail_at(p_line, p_message); }

	bool resource_reference(
			const std::string &p_type, const std::vector<godot::Variant> &p_args, int p_line, godot::Variant &r_value);
	bool read_section();
	bool read_header_attributes(const std::string &p_tag, Attributes &r_attributes);
	bool read_property();
	bool begin_section(const std::string &p_tag, const Attributes &p_attributes, int p_line);
	void end_section();
	bool begin_scene(const Attributes &p_attributes, int p_line);
	bool begin_ext_resource(const Attributes &p_attributes, int p_line);
	bool begin_sub_resource(const Attributes &p_attributes, int p_line);
	bool begin_node(const Attributes &p_attributes, int p_line);
	bool begin_connection(const Attributes &p_attributes, int p_line);
	bool node_parent(
			const Attributes &p_attributes, const std::string &p_name, int p_line, int &r_parent, std::string &r_path);
	bool node_class(const Attributes &p_attributes, int p_line, NodeEntry &r_entry, godot::StringName &r_probe_class,
			int64_t &r_nodes, int &r_levels, int64_t &r_bytes);
	// Counts p_bytes more in one instance; false past the scene budget, at p_line.
	bool take_instance_bytes(int64_t p_bytes, bool p_own, int p_line, const std::string &p_where);
	bool take_property(const godot::StringName &p_name, godot::Variant p_value, int p_line);
	bool string_attribute(const Attributes &p_attributes, const std::string &p_key, int p_line, bool p_required,
			std::string &r_value);
};

} // namespace offline::scene
