// One pass over a file creates its resources, records its nodes as entries and checks every
// value against the object it will be set on (a throw-away "probe" instance for a node), so
// that instantiate() only replays the entries and cannot meet a problem the load could have
// found.
#include "scene_reader.hpp"
#include <core/class_info.hpp>
#include <core/object_access.hpp>

#include "instance_cost.hpp"
#include "project_files.hpp"
#include "property_checks.hpp"

#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/memory.hpp>
#include <offline/text.hpp>

#include <algorithm>

namespace offline::scene {

using namespace godot;
using text::describe_value;

// Nodes are not reference counted, so the probe's owning pointer needs this to free its node.
// memdelete matches the way the engine allocates objects; a plain delete would not.
void SceneReader::NodeDeleter::operator()(Node *p_node) const {
	memdelete(p_node);
}

// values reads through the reader's own cursor, so the two share one position in the text. For a
// resource reference inside a value it calls back into resource_reference, which looks in the
// tables this reader fills as sections go by.
SceneReader::SceneReader(
		LoadSession &p_session, const std::string &p_text, std::string p_file_name, std::string p_file_dir) :
		data(std::make_shared<SceneData>()),
		session(p_session),
		cursor(p_text, p_file_name),
		values(cursor, [this](const std::string &p_type, const std::vector<Variant> &p_args, int p_line,
							   Variant &r_value) { return resource_reference(p_type, p_args, p_line, r_value); }),
		file_dir(std::move(p_file_dir)) {
	// Moved only now, once the cursor has been built from the same string; moved earlier, it could
	// have reached the cursor empty.
	data->file_name = std::move(p_file_name);
}

// Turns a reference such as ExtResource("1") into the object made when that section was read. The
// tables hold only sections already begun, so an id declared further down the file is an error.
bool SceneReader::resource_reference(
		const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value) {
	if (p_args.size() != 1 || p_args[0].get_type() != Variant::STRING) {
		return fail_at(p_line, "expected one string id in " + p_type + "(...)");
	}
	std::string id = offline::std_string(String(p_args[0]));
	// The two kinds have separate tables, so an [ext_resource] and a [sub_resource] may use the
	// same id. A type name other than ExtResource is looked up among the sub-resources.
	bool external = p_type == "ExtResource";
	if (external) {
		auto it = ext_resources.find(id);
		if (it != ext_resources.end()) {
			r_value = it->second.resource;
			return true;
		}
	} else {
		auto it = sub_resources.find(id);
		if (it != sub_resources.end()) {
			r_value = it->second;
			return true;
		}
	}
	return fail_at(p_line, std::string("expected the id of an [") + (external ? "ext_resource" : "sub_resource") +
								   "] above, found " + p_type + "(\"" + id + "\")");
}

// Works through the text until the end or the first failure: a '[' opens a section, and anything
// else must be a property of the section last opened. end_section runs on both ways out, so no
// probe outlives the pass. The checks after the loop need the whole file to have been seen; the
// one for nodes ensures that instantiate() has a root to return.
bool SceneReader::read() {
	for (;;) {
		cursor.skip_blank_lines();
		if (cursor.at_end()) {
			break;
		}
		bool ok = cursor.peek() == '[' ? read_section() : read_property();
		if (!ok) {
			end_section();
			return false;
		}
	}
	end_section();
	if (!seen_scene_header) {
		return cursor.fail("expected a [gd_scene ...] header, found end of file");
	}
	if (data->nodes.empty()) {
		return cursor.fail("expected a [node] section, found end of file");
	}
	return true;
}

bool SceneReader::read_section() {
	// Kept from before the header is read, because begin_section reports its errors after the
	// cursor has moved on.
	int start_line = cursor.line();
	cursor.advance(); // [
	std::string tag = cursor.read_word();
	if (tag.empty()) {
		return cursor.fail("expected a section name after '[', found " + cursor.found());
	}
	Attributes attributes;
	cursor.single_line = true;
	bool ok = read_header_attributes(tag, attributes);
	// Reset before the result is looked at, so a failed header does not leave the cursor in
	// single-line mode.
	cursor.single_line = false;
	if (!ok) {
		return false;
	}
	cursor.skip_spaces();
	if (!cursor.at_line_end()) {
		return cursor.fail("expected the end of the line after the [" + tag + "] header, found " + cursor.found());
	}
	return begin_section(tag, attributes, start_line);
}

// name=value pairs up to the closing ']', all on the header's line.
bool SceneReader::read_header_attributes(const std::string &p_tag, Attributes &r_attributes) {
	for (;;) {
		cursor.skip_spaces();
		if (cursor.peek() == ']') {
			cursor.advance();
			return true;
		}
		if (cursor.at_line_end()) {
			return cursor.fail("expected ']' to close the [" + p_tag + "] header, found " + cursor.found());
		}
		std::string key = cursor.read_word();
		if (key.empty() || cursor.peek() != '=') {
			return cursor.fail("expected name=value or ']' in the [" + p_tag + "] header, found " + cursor.found());
		}
		cursor.advance();
		Variant value;
		// The line-end test goes first so that a key with nothing after its '=' gets the message
		// below. If read_value has already failed the cursor, its more exact message is kept.
		if (cursor.at_line_end() || !values.read_value(value)) {
			return cursor.failed() ? false
								   : cursor.fail("expected a value after '" + key + "=', found " + cursor.found());
		}
		// A key given twice keeps its last value.
		r_attributes[key] = value;
	}
}

bool SceneReader::read_property() {
	int start_line = cursor.line();
	size_t begin = cursor.offset();
	// The name runs up to the first '=', blank or line end, so it may contain characters such as
	// '/': "theme/size = 4" gives the name "theme/size".
	while (!cursor.at_end() && cursor.peek() != '=' && cursor.peek() != '\n' && cursor.peek() != ' ' &&
			cursor.peek() != '\t' && cursor.peek() != '\r') {
		cursor.advance();
	}
	std::string name = cursor.source().substr(begin, cursor.offset() - begin);
	cursor.skip_spaces();
	if (cursor.peek() != '=') {
		return cursor.fail("expected '=' after '" + name + "', found " + cursor.found());
	}
	cursor.advance();
	cursor.skip_spaces();
	if (cursor.at_line_end()) {
		return cursor.fail("expected a value after '=', found " + cursor.found());
	}
	Variant value;
	if (!values.read_value(value)) {
		return false;
	}
	cursor.skip_spaces();
	// Text left after the value is an error and is not dropped: "a = 1 2" fails at the 2.
	if (!cursor.at_line_end()) {
		return cursor.fail("expected the end of the line after the value of '" + name + "', found " + cursor.found());
	}
	// start_line is the line of the name, so errors point there even if the value ended further
	// down.
	return take_property(StringName(name), std::move(value), start_line);
}

// Drops the state that belongs to one section. Left in place, current_node_paths would make a
// property of the next node count as a node path merely because the previous node listed that
// name.
void SceneReader::end_section() {
	probe.reset();
	current_resource = nullptr;
	current_node_paths.clear();
	section = Section::NONE;
}

// Closes the previous section whatever the new tag is, then hands over to the method for the tag,
// which sets section itself. section_tag is stored before the handover because string_attribute
// and take_property name it in their messages.
bool SceneReader::begin_section(const std::string &p_tag, const Attributes &p_attributes, int p_line) {
	end_section();
	section_tag = p_tag;
	if (!seen_scene_header && p_tag != "gd_scene") {
		return fail_at(p_line, "expected [gd_scene ...] as the first section, found [" + p_tag + "]");
	}
	if (p_tag == "gd_scene") {
		return begin_scene(p_attributes, p_line);
	}
	if (p_tag == "ext_resource") {
		return begin_ext_resource(p_attributes, p_line);
	}
	if (p_tag == "sub_resource") {
		return begin_sub_resource(p_attributes, p_line);
	}
	if (p_tag == "node") {
		return begin_node(p_attributes, p_line);
	}
	if (p_tag == "connection") {
		return begin_connection(p_attributes, p_line);
	}
	return fail_at(p_line, "expected [ext_resource], [sub_resource], [node] or [connection], found [" + p_tag + "]");
}

// An absent optional attribute counts as success and leaves r_value untouched. Callers pass in an
// empty string, so for them absent and empty look the same unless they also check the map, as
// node_parent does.
bool SceneReader::string_attribute(
		const Attributes &p_attributes, const std::string &p_key, int p_line, bool p_required, std::string &r_value) {
	auto it = p_attributes.find(p_key);
	if (it == p_attributes.end()) {
		return p_required ? fail_at(p_line,
									"expected a " + p_key + "=\"...\" attribute in [" + section_tag + "], found none")
						  : true;
	}
	if (it->second.get_type() != Variant::STRING) {
		return fail_at(p_line,
				"expected a string for " + p_key + "= in [" + section_tag + "], found " + describe_value(it->second));
	}
	r_value = offline::std_string(String(it->second));
	return true;
}

bool SceneReader::begin_scene(const Attributes &p_attributes, int p_line) {
	if (seen_scene_header) {
		return fail_at(p_line, "expected one [gd_scene] header, found a second one");
	}
	seen_scene_header = true;
	section = Section::SCENE;
	auto format = p_attributes.find("format");
	if (format == p_attributes.end()) {
		return fail_at(p_line, "expected a format=3 or format=4 attribute in [gd_scene], found none");
	}
	// The type is tested first, so the text "3" is refused and the conversion runs only on an
	// integer.
	if (format->second.get_type() != Variant::INT || (int64_t(format->second) != 3 && int64_t(format->second) != 4)) {
		return fail_at(p_line, "expected format=3 or format=4 in [gd_scene], found format=" +
									   offline::std_string(format->second.stringify()));
	}
	return true;
}

bool SceneReader::begin_ext_resource(const Attributes &p_attributes, int p_line) {
	section = Section::EXT_RESOURCE;
	std::string type, path, id;
	if (!string_attribute(p_attributes, "type", p_line, true, type) ||
			!string_attribute(p_attributes, "path", p_line, true, path) ||
			!string_attribute(p_attributes, "id", p_line, true, id)) {
		return false;
	}
	// Tested before anything is loaded, so a repeated id costs no load and cannot change what
	// earlier references meant.
	if (ext_resources.count(id)) {
		return fail_at(p_line, "expected a new id for [ext_resource], found id=\"" + id + "\" again");
	}
	ExtResource resource;
	if (type == "PackedScene") {
		LoadedScene loaded;
		// Loading the other scene also yields its root class, node count, depth and bytes. They
		// are kept beside the resource because node_class charges them again for each node that
		// instances it.
		if (!session.scene_at(file_dir, path, cursor, p_line, loaded)) {
			return false;
		}
		resource.resource = loaded.scene;
		resource.scene_root_class = loaded.root_class;
		resource.scene_nodes = loaded.node_count;
		resource.scene_depth = loaded.depth;
		resource.scene_bytes = loaded.instance_bytes;
	} else if (type == "Texture2D") {
		std::string file, problem;
		if (!session.resolve(file_dir, path, file, problem)) {
			return fail_at(p_line, problem);
		}
		// The image is only looked for, not decoded: the texture object is given its path and
		// nothing from the file. Its scene_root_class is left unset, which is how node_class tells
		// it from a scene.
		if (!files::is_regular_file(file)) {
			return fail_at(p_line, "expected a file at " + path + ", found none (looked for " + file + ")");
		}
		Ref<Texture2D> texture;
		texture.instantiate();
		texture->set_path(String(path));
		resource.resource = texture;
	} else {
		return fail_at(
				p_line, "expected an [ext_resource] of type PackedScene or Texture2D, found type=\"" + type + "\"");
	}
	data->resources.push_back(resource.resource);
	ext_resources.emplace(id, std::move(resource));
	return true;
}

bool SceneReader::begin_sub_resource(const Attributes &p_attributes, int p_line) {
	section = Section::SUB_RESOURCE;
	std::string type, id;
	if (!string_attribute(p_attributes, "type", p_line, true, type) ||
			!string_attribute(p_attributes, "id", p_line, true, id)) {
		return false;
	}
	if (sub_resources.count(id)) {
		return fail_at(p_line, "expected a new id for [sub_resource], found id=\"" + id + "\" again");
	}
	const godot::offline_detail::ClassInfo *info = godot::offline_detail::find_class(StringName(type));
	// The class must be known, have a create function and derive from Resource. A node class such
	// as Node2D fails the last test.
	if (!info || !info->create || !ClassDB::is_parent_class(info->name, "Resource")) {
		return fail_at(p_line, "expected a resource class the engine can create, found type=\"" + type + "\"");
	}
	Variant resource = ClassDB::instantiate(info->name);
	// This is a bare pointer. The Variants stored in data->resources and sub_resources hold the
	// references that keep the object alive while its properties are set.
	current_resource = resource;
	data->resources.push_back(resource);
	sub_resources.emplace(id, resource);
	return true;
}

// Records the node as an entry and makes the probe that its properties will be tried on. A failure
// partway can leave the totals in data already raised, which does no harm because read() stops at
// the first failure.
bool SceneReader::begin_node(const Attributes &p_attributes, int p_line) {
	section = Section::NODE;
	static const char *known[] = { "name", "type", "parent", "instance", "node_paths", "groups", "index", "owner" };
	for (const auto &attribute : p_attributes) {
		const std::string &key = attribute.first;
		if (std::find_if(std::begin(known), std::end(known), [&](const char *k) { return key == k; }) ==
				std::end(known)) {
			return fail_at(p_line, "expected name, type, parent, instance or node_paths in [node], found " + key + "=");
		}
	}
	NodeEntry entry;
	entry.line = p_line;
	if (!string_attribute(p_attributes, "name", p_line, true, entry.name)) {
		return false;
	}
	if (entry.name.empty() || entry.name.find_first_of(".:@/\"%") != std::string::npos) {
		return fail_at(p_line, "expected a node name without . : @ / \" or %, found name=\"" + entry.name + "\"");
	}
	std::string path;
	StringName probe_class;
	int64_t nodes = 1;
	int levels = 1;
	int64_t bytes = NODE_BYTES;
	// The order matters: node_class fills entry.instance and bytes, and take_instance_bytes reads
	// both. The bytes of an instanced scene are not counted as this file's own, since that scene
	// reserves its share when it is instantiated.
	if (!node_parent(p_attributes, entry.name, p_line, entry.parent, path) ||
			!node_class(p_attributes, p_line, entry, probe_class, nodes, levels, bytes) ||
			!take_instance_bytes(bytes, !entry.instance.is_valid(), p_line, "node '" + entry.name + "'")) {
		return false;
	}
	// Compared with the room left, so that a large count cannot overflow a sum. With room for 10
	// nodes, an instance of 10 passes and one of 11 fails.
	if (nodes > MAX_NODES - data->node_count) {
		return fail_at(p_line, "expected a scene of at most " + std::to_string(MAX_NODES) +
									   " nodes with the scenes it instances, found more at node '" + entry.name + "'");
	}
	// Below the root window, the deepest tree a scene could ever join; deeper, every instance
	// would be refused where it is added.
	const int depth = (entry.parent >= 0 ? data->node_depths[size_t(entry.parent)] : 0) + levels;
	// The root counts from 0, so a plain root is on level 1 and a plain child of it on level 2.
	if (depth > MAX_DEPTH) {
		return fail_at(p_line, "expected a scene at most " + std::to_string(MAX_DEPTH) +
									   " levels deep with the scenes it instances, found more at node '" + entry.name +
									   "'");
	}
	data->node_depths.push_back(depth);
	data->depth = std::max(data->depth, depth);
	data->node_count += nodes;
	auto node_paths = p_attributes.find("node_paths");
	if (node_paths != p_attributes.end()) {
		if (node_paths->second.get_type() != Variant::PACKED_STRING_ARRAY) {
			return fail_at(p_line, "expected node_paths=PackedStringArray(...) in [node], found " +
										   describe_value(node_paths->second));
		}
		for (const String &name : PackedStringArray(node_paths->second)) {
			current_node_paths.push_back(offline::std_string(name));
		}
	}
	// The probe is a single object of the class, even for an instanced scene: there it has the
	// class of that scene's root but none of its children.
	probe.reset(Object::cast_to<Node>(static_cast<Object *>(ClassDB::instantiate(probe_class))));
	if (!probe) {
		return fail_at(p_line,
				"expected a node class the engine can create, found '" + offline::std_string(probe_class) + "'");
	}
	if (entry.parent < 0) {
		root_class = probe_class;
	}
	// Taken before the push, so the size is the index the entry is about to get. node_parent and
	// begin_connection turn paths into these indices, and instantiate() applies them to its list
	// of made nodes.
	node_by_path[path] = int(data->nodes.size());
	data->nodes.push_back(std::move(entry));
	return true;
}

bool SceneReader::node_parent(
		const Attributes &p_attributes, const std::string &p_name, int p_line, int &r_parent, std::string &r_path) {
	std::string parent;
	// Presence is kept apart from the text, so a root with parent="" is still refused for having a
	// parent.
	bool has_parent = p_attributes.count("parent") > 0;
	if (!string_attribute(p_attributes, "parent", p_line, false, parent)) {
		return false;
	}
	if (data->nodes.empty()) {
		if (has_parent) {
			return fail_at(
					p_line, "expected no parent on the root node '" + p_name + "', found parent=\"" + parent + "\"");
		}
		r_parent = -1;
		r_path = ".";
		return true;
	}
	if (!has_parent) {
		return fail_at(p_line, "expected a parent=\"...\" attribute on node '" + p_name +
									   "' (only the first node is the root), found none");
	}
	// The map holds only nodes above, so a parent's index is lower than its child's. instantiate()
	// relies on this when it fetches the parent from the nodes made so far.
	auto it = node_by_path.find(parent);
	if (it == node_by_path.end()) {
		return fail_at(p_line, "expected parent=\"" + parent + "\" to name a node above, found no such node");
	}
	r_parent = it->second;
	// The root's path is "." and does not appear in the paths below it: B with parent "." becomes
	// "B", and C with parent "B" becomes "B/C".
	r_path = parent == "." ? p_name : parent + "/" + p_name;
	// Two siblings of one name would share a path, and the engine would rename the second when it
	// is added, so later paths could mean the wrong node.
	if (node_by_path.count(r_path)) {
		return fail_at(
				p_line, "expected a name not yet used under \"" + parent + "\", found a second node '" + p_name + "'");
	}
	return true;
}

// For a type= node the cost outputs keep the caller's starting values: one node, one level and
// NODE_BYTES. For an instance= node they are replaced by the totals of the whole instanced scene.
bool SceneReader::node_class(const Attributes &p_attributes, int p_line, NodeEntry &r_entry, StringName &r_probe_class,
		int64_t &r_nodes, int &r_levels, int64_t &r_bytes) {
	std::string type;
	if (!string_attribute(p_attributes, "type", p_line, false, type)) {
		return false;
	}
	auto instance = p_attributes.find("instance");
	if (instance != p_attributes.end()) {
		if (!type.empty()) {
			return fail_at(p_line, "expected either type= or instance= in [node], found both");
		}
		Object *object = instance->second;
		for (const auto &[id, resource] : ext_resources) {
			// Matched by identity, because the attribute holds the very object that
			// resource_reference handed out. A value that is no object converts to null, and a
			// texture has no root class, so both end in the error below.
			if (object && resource.scene_root_class != StringName() &&
					static_cast<Object *>(resource.resource) == object) {
				r_entry.instance = Ref<PackedScene>(resource.resource);
				r_probe_class = resource.scene_root_class;
				r_nodes = resource.scene_nodes;
				r_levels = resource.scene_depth;
				r_bytes = resource.scene_bytes;
				return true;
			}
		}
		return fail_at(p_line,
				"expected instance=ExtResource(...) of a PackedScene, found " + describe_value(instance->second));
	}
	if (type.empty()) {
		return fail_at(p_line, "expected a type=\"...\" or instance=ExtResource(...) attribute in [node], found none");
	}
	// The entry stores the registered name from the class record, and create_node later makes the
	// node from it. Requiring a create function here turns an abstract class into a load error
	// with a line number.
	const godot::offline_detail::ClassInfo *info = godot::offline_detail::find_class(StringName(type));
	if (!info || !info->create || !ClassDB::is_parent_class(info->name, "Node")) {
		return fail_at(p_line, "expected a node class the engine knows, found type=\"" + type + "\"");
	}
	r_entry.type = info->name;
	r_probe_class = info->name;
	return true;
}

bool SceneReader::take_property(const StringName &p_name, Variant p_value, int p_line) {
	// A sub-resource is the real object, shared by the instances, so its values are set at once. A
	// node's values are tried on the probe and recorded, to be set anew on each instance.
	if (section == Section::SUB_RESOURCE) {
		std::string problem = apply_checked(current_resource, false, p_name, p_value);
		return problem.empty() || fail_at(p_line, problem);
	}
	if (section != Section::NODE) {
		return fail_at(p_line, "expected properties only under [node] or [sub_resource], found '" +
									   offline::std_string(p_name) + "' under [" + section_tag + "]");
	}
	NodeEntry &entry = data->nodes.back();
	bool is_node_path = std::find(current_node_paths.begin(), current_node_paths.end(), offline::std_string(p_name)) !=
						current_node_paths.end();
	if (!is_node_path) {
		// apply_checked may convert p_value, so the byte count and the recorded entry both use the
		// converted value: 2 for a float property is stored as 2.0.
		std::string problem = apply_checked(probe.get(), true, p_name, p_value);
		if (!problem.empty()) {
			return fail_at(p_line, problem);
		}
		if (!take_instance_bytes(value_bytes(p_value), true, p_line, "'" + offline::std_string(p_name) + "'")) {
			return false;
		}
		entry.properties.push_back(PropertyValue { p_name, std::move(p_value), p_line });
		return true;
	}
	// The target may be a node further down, so the path is not followed until resolve_node_paths
	// runs. Only the value's type and the property's existence can be checked at this point.
	if (p_value.get_type() != Variant::NODE_PATH) {
		return fail_at(p_line, "expected a NodePath for '" + offline::std_string(p_name) +
									   "' (listed in node_paths), found " + describe_value(p_value));
	}
	if (!find_declared(godot::ObjectAccess::class_name(probe.get()), p_name)) {
		return fail_at(p_line, "expected a property of " +
									   offline::std_string(godot::ObjectAccess::class_name(probe.get())) + ", found '" +
									   offline::std_string(p_name) + "'");
	}
	entry.node_paths.push_back(PropertyValue { p_name, std::move(p_value), p_line });
	return true;
}

bool SceneReader::take_instance_bytes(int64_t p_bytes, bool p_own, int p_line, const std::string &p_where) {
	// Subtracting keeps a huge p_bytes from overflowing the total. A value that exactly fills the
	// remaining budget is accepted.
	if (p_bytes > scene_budget() - data->instance_bytes) {
		return fail_at(p_line, "expected a scene whose instance holds at most " + mebibytes(scene_budget()) +
									   " with the scenes it instances, found more at " + p_where);
	}
	data->instance_bytes += p_bytes;
	// own_bytes is what instantiate() reserves for this file alone. With 100 bytes of its own and
	// an instanced scene of 400, instance_bytes ends at 500 and own_bytes at 100.
	data->own_bytes += p_own ? p_bytes : 0;
	return true;
}

bool SceneReader::begin_connection(const Attributes &p_attributes, int p_line) {
	section = Section::CONNECTION;
	std::string signal, from, to, method;
	if (!string_attribute(p_attributes, "signal", p_line, true, signal) ||
			!string_attribute(p_attributes, "from", p_line, true, from) ||
			!string_attribute(p_attributes, "to", p_line, true, to) ||
			!string_attribute(p_attributes, "method", p_line, true, method)) {
		return false;
	}
	ConnectionEntry connection;
	connection.line = p_line;
	connection.signal = StringName(signal);
	connection.method = StringName(method);
	// Each pair joins a path to the field that receives its index, so one loop resolves both ends.
	// Paths take the form used in node_by_path, where "." is the root, and can name only nodes
	// above the connection.
	for (const auto &[path, index] : { std::pair { from, &connection.from }, std::pair { to, &connection.to } }) {
		auto it = node_by_path.find(path);
		if (it == node_by_path.end()) {
			return fail_at(p_line, "expected a node above for \"" + path + "\" in [connection], found none");
		}
		*index = it->second;
	}
	auto flags = p_attributes.find("flags");
	// Without the attribute, flags keeps its default of 0.
	if (flags != p_attributes.end()) {
		if (flags->second.get_type() != Variant::INT) {
			return fail_at(
					p_line, "expected an integer for flags= in [connection], found " + describe_value(flags->second));
		}
		connection.flags = uint32_t(int64_t(flags->second));
	}
	data->connections.push_back(connection);
	return true;
}

} // namespace offline::scene
