// The text scene reader. One pass over a file creates its resources, records its nodes as
// entries and checks every value against the object it will be set on (a throw-away "probe"
// instance for a node); instantiate() then only replays the entries, so it cannot meet a
// problem the load could have found.
#include <offline/scene_loader.hpp>

#include <godot_cpp/classes/node.hpp>
#include <godot_cpp/classes/packed_scene.hpp>
#include <godot_cpp/classes/resource.hpp>
#include <godot_cpp/classes/texture2d.hpp>
#include <godot_cpp/core/class_db.hpp>
#include <godot_cpp/core/error_macros.hpp>

#include <offline/engine.hpp>

#include "engine_internal.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <sstream>

namespace offline {

using namespace godot;

namespace {

// One "name = value" line of a node. The line number is kept so that a problem found at
// instantiation can still point into the file.
struct PropertyValue {
	StringName name;
	Variant value;
	int line = 0;
};

// What is needed to make one node again and again: either type or instance is set, never both, and
// create_node() picks by whether instance is valid.
struct NodeEntry {
	int line = 0;
	std::string name;
	StringName type; // empty for an instanced scene
	Ref<PackedScene> instance;
	// Indexes SceneData::nodes. A parent must stand above its child in the file, so this is
	// smaller than the entry's own index, which lets instantiate() build in one forward pass.
	int parent = -1; // index of the parent entry; -1 for the root
	std::vector<PropertyValue> properties;
	// NodePath values of the node_paths properties, set as nodes once every node exists.
	std::vector<PropertyValue> node_paths;
};

// Both ends are stored as indexes into SceneData::nodes, resolved from their paths at load, so
// connecting needs no path lookup.
struct ConnectionEntry {
	int line = 0;
	int from = 0;
	int to = 0;
	StringName signal;
	StringName method;
	uint32_t flags = 0;
};

// The finished product of a reader. The scene's factory holds it through a pointer to const, so
// instantiations read the same entries and change none of them; each call builds new nodes, while
// resources are shared between the instances.
struct SceneData {
	std::string file_name;
	// Every resource of the file, alive as long as the scene is.
	std::vector<Variant> resources;
	// In file order: the root is first and parents come before their children. instantiate() and
	// the indexes in NodeEntry and ConnectionEntry depend on that order.
	std::vector<NodeEntry> nodes;
	std::vector<ConnectionEntry> connections;

	Node *instantiate() const;

private:
	Node *create_node(const NodeEntry &p_entry) const;
	void resolve_node_paths(const std::vector<Node *> &p_made) const;
	void connect_signals(const std::vector<Node *> &p_made) const;
	std::string where(int p_line) const { return file_name + ":" + std::to_string(p_line) + ": "; }
};

// Makes the bare node, without name, properties or parent. For an instanced scene this runs that
// scene's own factory, so a whole subtree comes back and the returned node is its root. Null means
// failure, and the caller has to clean up what it built so far.
Node *SceneData::create_node(const NodeEntry &p_entry) const {
	if (p_entry.instance.is_valid()) {
		return p_entry.instance->instantiate();
	}
	Node *node = Object::cast_to<Node>(static_cast<Object *>(ClassDB::instantiate(p_entry.type)));
	if (!node) {
		ERR_PRINT((where(p_entry.line) + "cannot create node '" + p_entry.name + "' of class '" +
				   p_entry.type.std_string() + "'.")
						  .c_str());
	}
	return node;
}

// Nodes are not reference counted, so the Variant that ClassDB::instantiate returns does not own them.
Node *SceneData::instantiate() const {
	// Runs parallel to nodes: made[i] is the node of nodes[i]. Parent indexes, node paths and
	// connections all rely on that match.
	std::vector<Node *> made;
	made.reserve(nodes.size());
	for (const NodeEntry &entry : nodes) {
		Node *node = create_node(entry);
		if (!node) {
			if (!made.empty()) {
				// Every earlier node already hangs below the first one, so deleting the root frees
				// the whole partial tree. Deleting the others as well would free them twice.
				memdelete(made.front());
			}
			return nullptr;
		}
		// The name is set before add_child(), so the parent receives the child under the name that
		// paths in the file use.
		node->set_name(String(entry.name));
		// For an instanced scene, its own factory has already set the values of its file, so the
		// values set here override those on the instance's root.
		for (const PropertyValue &property : entry.properties) {
			node->set(property.name, property.value);
		}
		if (entry.parent >= 0) {
			made[size_t(entry.parent)]->add_child(node);
			// The owner has to be an ancestor, so this must follow add_child(). In an instanced
			// subtree only the top node gets this scene's root as owner; the nodes below it were
			// given their owner by their own factory.
			node->set_owner(made.front());
		}
		made.push_back(node);
	}
	// Node paths may lead to a node further down the file, so they wait until the tree is
	// complete. Connections come last, after the properties are in place.
	resolve_node_paths(made);
	connect_signals(made);
	return made.front();
}

// As the engine does, a path that leads nowhere leaves the property unset and is reported.
void SceneData::resolve_node_paths(const std::vector<Node *> &p_made) const {
	for (size_t i = 0; i < nodes.size(); i++) {
		for (const PropertyValue &property : nodes[i].node_paths) {
			NodePath path = property.value;
			// The path is taken relative to the node that has the property, not to the root of the
			// scene.
			Node *target = p_made[i]->get_node_or_null(path);
			if (!target) {
				ERR_PRINT((where(property.line) + "node '" + nodes[i].name + "': the path \"" +
						   path.to_string().std_string() + "\" of '" + property.name.std_string() +
						   "' leads to no node; the property stays unset.")
								  .c_str());
				// One bad path costs one property; the remaining paths and the scene itself still
				// go ahead.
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

// A loaded file as the other files of the same load see it.
struct LoadedScene {
	// Two references to one file in a load get this same PackedScene object.
	Ref<PackedScene> scene;
	// Lets the file that instances this scene make a probe of the right class without building the
	// whole instance.
	StringName root_class;
};

// What one load_scene() call shares across the files it reads.
struct LoadSession {
	std::string project_dir;
	std::map<std::string, LoadedScene> cache; // by normalized disk path
	std::vector<std::string> loading;		  // disk paths being read, outermost first
};

// The value that ExtResource("id") stands for. The root class also marks which resources may
// follow instance= in a node header, since it stays empty for a texture.
struct ExtResource {
	Variant resource;
	StringName scene_root_class; // set for a PackedScene
};

// Lets a unique_ptr own a probe: nodes are not reference counted and have to go back through
// memdelete, not plain delete.
struct NodeDeleter {
	void operator()(Node *p_node) const { memdelete(p_node); }
};

// Gives one key for the different spellings of a path, so "ui/../a.tscn" and "a.tscn" meet in the
// cache and in the check for scenes that instance themselves. weakly_canonical accepts a path
// whose last parts do not exist; if it still fails, the path is only tidied as text.
std::string normalized(const std::string &p_path) {
	std::error_code error;
	std::filesystem::path full = std::filesystem::weakly_canonical(p_path, error);
	return error ? std::filesystem::path(p_path).lexically_normal().string() : full.string();
}

bool read_file(const std::string &p_path, std::string &r_text) {
	// Binary mode keeps the bytes as they are on each platform. A carriage return therefore
	// reaches the reader, which skips it as a space.
	std::ifstream in(p_path, std::ios::binary);
	if (!in) {
		return false;
	}
	std::ostringstream buffer;
	buffer << in.rdbuf();
	r_text = buffer.str();
	return true;
}

// Returns the six-bit value of a base64 character, or -1 for any other. '=' also gives -1, since
// whether it may stand as padding depends on its position, which decode_base64() judges.
int base64_digit(char p_char) {
	if (p_char >= 'A' && p_char <= 'Z') {
		return p_char - 'A';
	}
	if (p_char >= 'a' && p_char <= 'z') {
		return p_char - 'a' + 26;
	}
	if (p_char >= '0' && p_char <= '9') {
		return p_char - '0' + 52;
	}
	if (p_char == '+') {
		return 62;
	}
	if (p_char == '/') {
		return 63;
	}
	return -1;
}

// Strict: whole groups of four, '=' only as the final padding. r_problem says what is wrong.
bool decode_base64(const std::string &p_text, PackedByteArray &r_bytes, std::string &r_problem) {
	if (p_text.size() % 4 != 0) {
		r_problem = "a length that is a multiple of 4, found " + std::to_string(p_text.size()) + " characters";
		return false;
	}
	// Each group of four characters packs 24 bits, which are cut into three bytes less one for
	// each '='. "QQ==" has the digits 16 and 16 and then two zeros, so bits is 0x410000, and with
	// padding 2 only the top byte, 65, is written. An empty text gives an empty array.
	std::vector<uint8_t> bytes;
	bytes.reserve(p_text.size() / 4 * 3);
	for (size_t group = 0; group < p_text.size(); group += 4) {
		bool last = group + 4 == p_text.size();
		int padding = 0;
		uint32_t bits = 0;
		for (size_t i = 0; i < 4; i++) {
			char c = p_text[group + i];
			int digit = base64_digit(c);
			// Padding may stand only in the last group, as its fourth character, or as its third
			// when the fourth is '=' too. "QQ=Q" and "Q===" are thus refused, each at its first
			// misplaced '='.
			if (c == '=' && last && i >= 2 && (i == 3 || p_text[group + 3] == '=')) {
				padding++;
				digit = 0;
			} else if (digit < 0 || padding > 0) {
				r_problem =
						"base64 characters, found '" + std::string(1, c) + "' at offset " + std::to_string(group + i);
				return false;
			}
			bits = bits << 6 | uint32_t(digit);
		}
		// The top byte comes first: the shifts are 16, 8 and 0, and the cast to uint8_t drops the
		// higher bits.
		for (int i = 0; i < 3 - padding; i++) {
			bytes.push_back(uint8_t(bits >> (16 - 8 * i)));
		}
	}
	r_bytes = PackedByteArray(std::move(bytes));
	return true;
}

void append_utf8(std::string &r_out, uint32_t p_code) {
	if (p_code < 0x80) {
		r_out += char(p_code);
	} else if (p_code < 0x800) {
		r_out += char(0xC0 | (p_code >> 6));
		r_out += char(0x80 | (p_code & 0x3F));
	} else {
		r_out += char(0xE0 | (p_code >> 12));
		r_out += char(0x80 | ((p_code >> 6) & 0x3F));
		r_out += char(0x80 | (p_code & 0x3F));
	}
}

// Walks from the class up through its parents, so a declaration in the derived class wins over one
// of the same name further up. Null means that no class in the chain declares the property.
const ClassDB::PropertyEntry *find_declared(const StringName &p_class, const StringName &p_name) {
	for (const ClassDB::ClassInfo *info = ClassDB::find_class(p_class); info; info = info->parent) {
		if (const ClassDB::PropertyEntry *entry = info->find_property(p_name)) {
			return entry;
		}
	}
	return nullptr;
}

std::string type_name(Variant::Type p_type) {
	return Variant::get_type_name(p_type).std_string();
}

// "a float", "an int".
std::string with_article(const std::string &p_noun) {
	bool vowel = !p_noun.empty() && std::string("aeiouAEIOU").find(p_noun[0]) != std::string::npos;
	return (vowel ? "an " : "a ") + p_noun;
}

std::string describe_value(const Variant &p_value) {
	if (p_value.get_type() == Variant::OBJECT) {
		Object *object = p_value;
		return object ? with_article(object->get_class().std_string()) : "null";
	}
	return with_article(type_name(p_value.get_type()));
}

// The class an OBJECT property's values must be, if it names one.
std::string required_class(const PropertyInfo &p_info) {
	// A resource hint is preferred over class_name because it names the class the property asks
	// for.
	if (p_info.hint == PROPERTY_HINT_RESOURCE_TYPE && !p_info.hint_string.is_empty()) {
		return p_info.hint_string.std_string();
	}
	return p_info.class_name.std_string();
}

std::string describe_property_type(const PropertyInfo &p_info) {
	if (p_info.type == Variant::OBJECT && !required_class(p_info).empty()) {
		return with_article(required_class(p_info));
	}
	return with_article(type_name(p_info.type));
}

// Converts r_value to the declared type where the engine converts on set; false when the
// value does not fit.
bool fit_declared_type(const PropertyInfo &p_info, Variant &r_value) {
	Variant::Type want = p_info.type;
	Variant::Type have = r_value.get_type();
	// A property declared as NIL states no type, so every value fits.
	if (want == Variant::NIL) {
		return true;
	}
	if (want == Variant::OBJECT) {
		// null is a valid value for an object property: it leaves the property without an object.
		if (have == Variant::NIL) {
			return true;
		}
		if (have != Variant::OBJECT) {
			return false;
		}
		Object *object = r_value;
		std::string wanted = required_class(p_info);
		return object && (wanted.empty() || object->is_class(String(wanted)));
	}
	if (want == have) {
		return true;
	}
	if (want == Variant::FLOAT && have == Variant::INT) {
		r_value = double(int64_t(r_value));
		return true;
	}
	if (want == Variant::STRING_NAME && have == Variant::STRING) {
		r_value = StringName(String(r_value));
		return true;
	}
	if (want == Variant::STRING && have == Variant::STRING_NAME) {
		r_value = String(StringName(r_value));
		return true;
	}
	if (want == Variant::NODE_PATH && have == Variant::STRING) {
		r_value = NodePath(String(r_value));
		return true;
	}
	return false;
}

bool is_number(const Variant &p_value) {
	return p_value.get_type() == Variant::INT || p_value.get_type() == Variant::FLOAT;
}

// Reads one file of a load. Errors stop the reading at once; error holds the one line.
class SceneReader {
public:
	// text is held by reference, so the caller's string must outlive the reader. The file name is
	// set in the body because data has to exist first.
	SceneReader(LoadSession &p_session, const std::string &p_text, std::string p_file_name, std::string p_file_dir) :
			data(std::make_shared<SceneData>()), session(p_session), text(p_text), file_dir(std::move(p_file_dir)) {
		data->file_name = std::move(p_file_name);
	}

	bool read();

	std::string error;
	// Shared so that the scene's factory can keep it once the reader is gone.
	std::shared_ptr<SceneData> data;
	StringName root_class;

private:
	enum class Section { NONE, SCENE, EXT_RESOURCE, SUB_RESOURCE, NODE, CONNECTION };
	using Attributes = std::map<std::string, Variant>;

	LoadSession &session;
	const std::string &text;
	std::string file_dir;
	// Moves only through advance(), which keeps line in step with it. Changing pos directly would
	// make later error messages point at the wrong line.
	size_t pos = 0;
	int line = 1;
	// True between '[' and ']' of a section header. It makes skip_gap() stop at a line end and
	// read_string() refuse a line break, so an unclosed header is reported where it stands.
	bool in_header = false;

	Section section = Section::NONE;
	std::string section_tag;
	bool seen_scene_header = false;
	// Points at the sub-resource being filled and does not own it; data->resources keeps it alive.
	Object *current_resource = nullptr;
	// The trial node for the [node] section being read. It is replaced by each node header and
	// freed by end_section().
	std::unique_ptr<Node, NodeDeleter> probe;
	// The property names listed in node_paths= of the current node, whose values are to become
	// nodes rather than stay paths.
	std::vector<std::string> current_node_paths;
	std::map<std::string, ExtResource> ext_resources;
	std::map<std::string, Variant> sub_resources;
	// Maps a path as parent=, from= and to= write it to an index in data->nodes. The root is "."
	// and its name is in no path. Only nodes written in this file are entered, not those inside an
	// instanced scene.
	std::map<std::string, int> node_by_path;

	// Characters.
	bool at_end() const { return pos >= text.size(); }
	// Returns '\0' past the end, so comparing with an expected character needs no check of its
	// own. A loop that runs until some character turns up must still test at_end().
	char peek(size_t p_ahead = 0) const { return pos + p_ahead < text.size() ? text[pos + p_ahead] : '\0'; }
	// Must not be called at the end of the text; callers have looked at the character first.
	void advance() {
		if (text[pos] == '\n') {
			line++;
		}
		pos++;
	}
	void skip_spaces() {
		while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\r')) {
			advance();
		}
	}
	void skip_blank_lines();
	// Inside brackets a value may run over several lines, except in a section header.
	void skip_gap() { in_header ? skip_spaces() : skip_blank_lines(); }
	// A ';' starts a comment and so ends the line as well. A carriage return does not count, so
	// callers skip spaces first.
	bool at_line_end() const { return at_end() || peek() == '\n' || peek() == ';'; }
	std::string found() const;
	std::string read_word();

	bool fail(const std::string &p_message) { return fail_at(line, p_message); }
	// The first error stands and later ones are ignored, so an inner method's precise message
	// survives callers that fail in turn. Returning false lets a caller write "return fail(...)".
	bool fail_at(int p_line, const std::string &p_message) {
		if (error.empty()) {
			error = data->file_name + ":" + std::to_string(p_line) + ": " + p_message;
		}
		return false;
	}

	// Values.
	bool read_value(Variant &r_value);
	bool read_string(String &r_string);
	bool read_number(Variant &r_value);
	bool read_array(Variant &r_value);
	bool read_dictionary(Variant &r_value);
	bool read_typed_array(Variant &r_value);
	bool read_arguments(const std::string &p_type, std::vector<Variant> &r_args);
	bool build_value(const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value);
	bool build_packed(const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value);
	bool resource_reference(
			const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value);

	// Sections and properties.
	bool read_section();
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
	bool node_class(const Attributes &p_attributes, int p_line, NodeEntry &r_entry, StringName &r_probe_class);
	bool take_property(const StringName &p_name, Variant p_value, int p_line);
	bool apply_checked(Object *p_target, bool p_is_probe, const StringName &p_name, Variant &r_value, int p_line);
	bool string_attribute(const Attributes &p_attributes, const std::string &p_key, int p_line, bool p_required,
			std::string &r_value);
	bool load_packed_scene(const std::string &p_path, int p_line, ExtResource &r_resource);
	std::string disk_path(const std::string &p_path) const;
};

void SceneReader::skip_blank_lines() {
	for (;;) {
		skip_spaces();
		if (peek() == '\n') {
			advance();
		} else if (peek() == ';') {
			// Stops in front of the line break, which the next round consumes through the branch
			// above.
			while (!at_end() && peek() != '\n') {
				advance();
			}
		} else {
			return;
		}
	}
}

std::string SceneReader::found() const {
	if (at_end()) {
		return "end of file";
	}
	if (peek() == '\n' || peek() == '\r') {
		return "end of line";
	}
	size_t end = pos;
	// Shows at most 24 characters of a word or number. Anything else, such as '}', gives a length
	// of 0, which is raised to 1 so that the message still shows the character.
	while (end < text.size() && end - pos < 24 &&
			(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '.' ||
					text[end] == '-')) {
		end++;
	}
	return "'" + text.substr(pos, std::max<size_t>(end - pos, 1)) + "'";
}

std::string SceneReader::read_word() {
	size_t begin = pos;
	while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) {
		advance();
	}
	return text.substr(begin, pos - begin);
}

// The first character decides the kind of value, so spaces must be skipped beforehand. After the
// value, pos stands right behind it, and whatever follows is left for the caller to judge.
bool SceneReader::read_value(Variant &r_value) {
	char c = peek();
	if (c == '"') {
		String value;
		if (!read_string(value)) {
			return false;
		}
		r_value = value;
		return true;
	}
	if (c == '&' && peek(1) == '"') {
		advance();
		String value;
		if (!read_string(value)) {
			return false;
		}
		r_value = StringName(value);
		return true;
	}
	if (c == '[') {
		return read_array(r_value);
	}
	if (c == '{') {
		return read_dictionary(r_value);
	}
	if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
		return read_number(r_value);
	}
	if (!std::isalpha(static_cast<unsigned char>(c)) && c != '_') {
		return fail("expected a value, found " + found());
	}
	// The arguments may run over several lines, so a value that turns out wrong is reported at the
	// line where it began.
	int start_line = line;
	std::string word = read_word();
	if (word == "true" || word == "false") {
		r_value = word == "true";
		return true;
	}
	if (word == "null") {
		r_value = Variant();
		return true;
	}
	// Only the unsigned forms arrive here. "-inf" starts with a sign and goes to read_number(),
	// where strtod understands it.
	if (word == "inf" || word == "nan") {
		r_value = word == "inf" ? std::numeric_limits<double>::infinity() : std::numeric_limits<double>::quiet_NaN();
		return true;
	}
	if (word == "Array" && peek() == '[') {
		return read_typed_array(r_value);
	}
	if (peek() != '(') {
		return fail("expected a value, found '" + word + "'");
	}
	std::vector<Variant> args;
	return read_arguments(word, args) && build_value(word, args, start_line, r_value);
}

bool SceneReader::read_string(String &r_string) {
	int start_line = line;
	advance(); // the opening quote
	std::string out;
	for (;;) {
		// Outside a header a string may contain line breaks. The error names the line of the
		// opening quote, because the place where the text ran out says little about which string
		// is unclosed.
		if (at_end() || (in_header && peek() == '\n')) {
			return fail_at(start_line, "expected '\"' to close the string, found " + found());
		}
		char c = peek();
		advance();
		if (c == '"') {
			break;
		}
		if (c != '\\') {
			out += c;
			continue;
		}
		if (at_end()) {
			return fail_at(start_line, "expected '\"' to close the string, found end of file");
		}
		char escaped = peek();
		advance();
		switch (escaped) {
			case 'n':
				out += '\n';
				break;
			case 't':
				out += '\t';
				break;
			case 'r':
				out += '\r';
				break;
			case 'u': {
				// substr() gives fewer than four characters near the end of the file, which the
				// size test below catches before pos is moved.
				std::string hex = text.substr(pos, 4);
				char *end = nullptr;
				unsigned long code = std::strtoul(hex.c_str(), &end, 16);
				if (hex.size() != 4 || end != hex.c_str() + 4) {
					return fail("expected four hex digits after \\u, found '" + hex + "'");
				}
				for (int i = 0; i < 4; i++) {
					advance();
				}
				append_utf8(out, uint32_t(code));
				break;
			}
			default:
				out += escaped; // \" \\ \' and anything else stand for themselves
		}
	}
	r_string = String(out);
	return true;
}

bool SceneReader::read_number(Variant &r_value) {
	size_t begin = pos;
	// Takes letters and signs too, so that "1e-5" is one token and "12abc" is refused whole rather
	// than read as 12 with a rest.
	while (!at_end() &&
			(std::isalnum(static_cast<unsigned char>(peek())) || peek() == '.' || peek() == '+' || peek() == '-')) {
		advance();
	}
	std::string token = text.substr(begin, pos - begin);
	// Digits and signs alone make an int, anything else a float: "3" becomes an INT and "3.0" a
	// FLOAT. Checks of the declared type later depend on this difference.
	bool integral = token.find_first_not_of("+-0123456789") == std::string::npos;
	const char *start = token.c_str();
	char *end = nullptr;
	errno = 0;
	if (integral) {
		long long number = std::strtoll(start, &end, 10);
		// The whole token must be used up, so "5-3" and a lone "-" fail. errno catches an integer
		// beyond 64 bits, such as 9223372036854775808, which strtoll would otherwise clamp.
		if (end == start + token.size() && errno == 0) {
			r_value = int64_t(number);
			return true;
		}
	} else {
		double number = std::strtod(start, &end);
		if (end == start + token.size() && !token.empty()) {
			r_value = number;
			return true;
		}
	}
	return fail("expected a number, found '" + token + "'");
}

bool SceneReader::read_array(Variant &r_value) {
	advance(); // [
	Array array;
	for (;;) {
		skip_gap();
		// Tested at the start of each round, so "[]" and a trailing comma as in "[1, 2,]" are both
		// accepted. "[,]" is not, since a comma is not a value.
		if (peek() == ']') {
			advance();
			r_value = array;
			return true;
		}
		Variant item;
		if (!read_value(item)) {
			return false;
		}
		array.push_back(item);
		skip_gap();
		if (peek() == ',') {
			advance();
		} else if (peek() != ']') {
			return fail("expected ',' or ']' in the array, found " + found());
		}
	}
}

bool SceneReader::read_dictionary(Variant &r_value) {
	advance(); // {
	Dictionary dictionary;
	for (;;) {
		skip_gap();
		if (peek() == '}') {
			advance();
			r_value = dictionary;
			return true;
		}
		Variant key;
		Variant value;
		if (!read_value(key)) {
			return false;
		}
		skip_gap();
		if (peek() != ':') {
			return fail("expected ':' after a dictionary key, found " + found());
		}
		advance();
		skip_gap();
		if (!read_value(value)) {
			return false;
		}
		// A key that appears twice keeps the later value.
		dictionary[key] = value;
		skip_gap();
		if (peek() == ',') {
			advance();
		} else if (peek() != '}') {
			return fail("expected ',' or '}' in the dictionary, found " + found());
		}
	}
}

// Array[T]([...]): a plain array whose items must all be T (a value type or a class).
bool SceneReader::read_typed_array(Variant &r_value) {
	int start_line = line;
	advance(); // [
	std::string item_type = read_word();
	if (item_type.empty() || peek() != ']') {
		return fail("expected a type name and ']' after 'Array[', found " + found());
	}
	advance();
	if (peek() != '(') {
		return fail("expected '(' after 'Array[" + item_type + "]', found " + found());
	}
	advance();
	skip_gap();
	Variant items;
	if (peek() != '[' || !read_array(items)) {
		// read_array() has already recorded its own error if it failed; a new message is needed
		// only when there was no '[' to begin with.
		return error.empty() ? fail("expected '[' in 'Array[" + item_type + "](', found " + found()) : false;
	}
	skip_gap();
	if (peek() != ')') {
		return fail("expected ')' to close 'Array[" + item_type + "](', found " + found());
	}
	advance();
	// The name is looked up among the Variant types first and as a class only if none matches. For
	// a class, null items are accepted too; for a value type each item must have exactly that
	// type, with none of the conversions of fit_declared_type().
	int value_type = -1;
	for (int t = 0; t < Variant::VARIANT_MAX; t++) {
		if (type_name(Variant::Type(t)) == item_type) {
			value_type = t;
		}
	}
	if (value_type < 0 && !ClassDB::class_exists(StringName(item_type))) {
		return fail_at(start_line, "expected a value type or class in 'Array[...]', found '" + item_type + "'");
	}
	Array array = items;
	for (int64_t i = 0; i < array.size(); i++) {
		Variant::Type have = array[i].get_type();
		bool fits = value_type >= 0 ? have == Variant::Type(value_type)
									: (have == Variant::NIL ||
											  (have == Variant::OBJECT &&
													  static_cast<Object *>(array[i])->is_class(String(item_type))));
		if (!fits) {
			return fail_at(start_line, "expected " + item_type + " items in 'Array[" + item_type + "]', found " +
											   describe_value(array[i]));
		}
	}
	r_value = array;
	return true;
}

bool SceneReader::read_arguments(const std::string &p_type, std::vector<Variant> &r_args) {
	advance(); // (
	skip_gap();
	// An empty list is handled before the loop. Inside the loop a value must follow every comma,
	// so unlike in an array, "(1, 2,)" is an error.
	if (peek() == ')') {
		advance();
		return true;
	}
	for (;;) {
		skip_gap();
		Variant arg;
		if (!read_value(arg)) {
			return false;
		}
		r_args.push_back(std::move(arg));
		skip_gap();
		if (peek() == ',') {
			advance();
		} else if (peek() == ')') {
			advance();
			return true;
		} else {
			return fail("expected ',' or ')' in " + p_type + "(...), found " + found());
		}
	}
}

// Checks count and types before converting, since the casts below would not report a wrong
// argument. Errors use p_line, where the value began, as the reader already stands behind the
// closing bracket.
bool SceneReader::build_value(
		const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value) {
	// Ints and floats both count as numbers, so Vector2(1, 2.5) is accepted.
	auto numbers = [&](size_t p_count) {
		if (p_args.size() != p_count) {
			return false;
		}
		for (const Variant &arg : p_args) {
			if (!is_number(arg)) {
				return false;
			}
		}
		return true;
	};
	auto wrong = [&](const std::string &p_expected) {
		return fail_at(p_line, "expected " + p_expected + " in " + p_type + "(...), found " +
									   std::to_string(p_args.size()) + " other values");
	};
	if (p_type == "Vector2") {
		if (!numbers(2)) {
			return wrong("2 numbers");
		}
		r_value = Vector2(real_t(double(p_args[0])), real_t(double(p_args[1])));
		return true;
	}
	if (p_type == "Vector2i") {
		if (p_args.size() != 2 || p_args[0].get_type() != Variant::INT || p_args[1].get_type() != Variant::INT) {
			return wrong("2 integers");
		}
		r_value = Vector2i(int32_t(int64_t(p_args[0])), int32_t(int64_t(p_args[1])));
		return true;
	}
	if (p_type == "Rect2") {
		if (!numbers(4)) {
			return wrong("4 numbers");
		}
		r_value = Rect2(real_t(double(p_args[0])), real_t(double(p_args[1])), real_t(double(p_args[2])),
				real_t(double(p_args[3])));
		return true;
	}
	if (p_type == "Color") {
		if (!numbers(3) && !numbers(4)) {
			return wrong("3 or 4 numbers");
		}
		// With three numbers the colour is opaque: Color(1, 0, 0) gets alpha 1.
		float alpha = p_args.size() == 4 ? float(double(p_args[3])) : 1.0f;
		r_value = Color(float(double(p_args[0])), float(double(p_args[1])), float(double(p_args[2])), alpha);
		return true;
	}
	if (p_type == "NodePath" || p_type == "StringName") {
		// No argument at all is accepted and gives an empty path or name.
		if (p_args.size() > 1 || (p_args.size() == 1 && p_args[0].get_type() != Variant::STRING)) {
			return wrong("one string");
		}
		String path = p_args.empty() ? String() : String(p_args[0]);
		r_value = p_type == "NodePath" ? Variant(NodePath(path)) : Variant(StringName(path));
		return true;
	}
	if (p_type == "ExtResource" || p_type == "SubResource") {
		return resource_reference(p_type, p_args, p_line, r_value);
	}
	// Tests for the prefix only; build_packed() refuses names it does not know.
	if (p_type.rfind("Packed", 0) == 0) {
		return build_packed(p_type, p_args, p_line, r_value);
	}
	return fail_at(p_line, "expected a value, found an unknown type '" + p_type + "('");
}

// One packed array of the arguments, each converted by p_convert.
template <typename Packed, typename Convert> Packed packed_from(const std::vector<Variant> &p_args, Convert p_convert) {
	Packed values;
	for (const Variant &arg : p_args) {
		values.push_back(p_convert(arg));
	}
	return values;
}

bool SceneReader::build_packed(
		const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value) {
	// True for no arguments, so PackedInt32Array() and its kind give an empty array.
	auto all = [&](auto p_test) {
		for (const Variant &arg : p_args) {
			if (!p_test(arg)) {
				return false;
			}
		}
		return true;
	};
	auto is_int = [](const Variant &p_arg) { return p_arg.get_type() == Variant::INT; };
	auto wrong = [&](const std::string &p_expected) {
		return fail_at(p_line, "expected " + p_expected + " in " + p_type + "(...)");
	};
	// A single string is taken as base64; any other arguments have to be the bytes themselves, as
	// in PackedByteArray(1, 2, 255). This case must come first, because the test for bytes below
	// refuses a string.
	if (p_type == "PackedByteArray" && p_args.size() == 1 && p_args[0].get_type() == Variant::STRING) {
		PackedByteArray bytes;
		std::string problem;
		if (!decode_base64(String(p_args[0]).std_string(), bytes, problem)) {
			return fail_at(p_line, "expected base64 data in PackedByteArray(\"...\"): " + problem);
		}
		r_value = bytes;
		return true;
	}
	if (p_type == "PackedByteArray") {
		if (!all([](const Variant &p_arg) {
				return p_arg.get_type() == Variant::INT && int64_t(p_arg) >= 0 && int64_t(p_arg) <= 255;
			})) {
			return wrong("a base64 string or bytes from 0 to 255");
		}
		r_value = packed_from<PackedByteArray>(p_args, [](const Variant &p_arg) { return uint8_t(int64_t(p_arg)); });
		return true;
	}
	if (p_type == "PackedInt32Array" || p_type == "PackedInt64Array") {
		if (!all(is_int)) {
			return wrong("integers");
		}
		if (p_type == "PackedInt64Array") {
			r_value = packed_from<PackedInt64Array>(p_args, [](const Variant &p_arg) { return int64_t(p_arg); });
		} else {
			r_value =
					packed_from<PackedInt32Array>(p_args, [](const Variant &p_arg) { return int32_t(int64_t(p_arg)); });
		}
		return true;
	}
	if (p_type == "PackedFloat32Array" || p_type == "PackedFloat64Array") {
		if (!all(is_number)) {
			return wrong("numbers");
		}
		if (p_type == "PackedFloat64Array") {
			r_value = packed_from<PackedFloat64Array>(p_args, [](const Variant &p_arg) { return double(p_arg); });
		} else {
			r_value =
					packed_from<PackedFloat32Array>(p_args, [](const Variant &p_arg) { return float(double(p_arg)); });
		}
		return true;
	}
	if (p_type == "PackedVector2Array") {
		if (!all(is_number) || p_args.size() % 2 != 0) {
			return wrong("an even count of numbers");
		}
		PackedVector2Array values;
		// The numbers come flat, x before y: (1, 2, 3, 4) gives the points (1, 2) and (3, 4). The
		// even count tested above keeps i + 1 in range.
		for (size_t i = 0; i < p_args.size(); i += 2) {
			values.push_back(Vector2(real_t(double(p_args[i])), real_t(double(p_args[i + 1]))));
		}
		r_value = values;
		return true;
	}
	if (p_type == "PackedStringArray") {
		if (!all([](const Variant &p_arg) { return p_arg.get_type() == Variant::STRING; })) {
			return wrong("strings");
		}
		PackedStringArray values;
		for (const Variant &arg : p_args) {
			values.push_back(String(arg));
		}
		r_value = values;
		return true;
	}
	return fail_at(p_line, "expected a value, found an unknown type '" + p_type + "('");
}

// The id maps fill up as sections are read, so an id can be used only below the header that
// defines it. Values that name the same id receive the same object, not copies. The two kinds of
// id are separate: an ext_resource and a sub_resource may both be called "1".
bool SceneReader::resource_reference(
		const std::string &p_type, const std::vector<Variant> &p_args, int p_line, Variant &r_value) {
	if (p_args.size() != 1 || p_args[0].get_type() != Variant::STRING) {
		return fail_at(p_line, "expected one string id in " + p_type + "(...)");
	}
	std::string id = String(p_args[0]).std_string();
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

// Outside a section header, a line that starts with '[' opens a section and any other is a
// property of the section before it. What a whole file must have, a header and at least one node,
// is tested after the loop, since no single line can show that it is missing.
bool SceneReader::read() {
	for (;;) {
		skip_blank_lines();
		if (at_end()) {
			break;
		}
		bool ok = peek() == '[' ? read_section() : read_property();
		if (!ok) {
			// Frees the probe right away on failure, as on success below.
			end_section();
			return false;
		}
	}
	end_section();
	if (!seen_scene_header) {
		return fail("expected a [gd_scene ...] header, found end of file");
	}
	if (data->nodes.empty()) {
		return fail("expected a [node] section, found end of file");
	}
	return true;
}

bool SceneReader::read_section() {
	int start_line = line;
	advance(); // [
	std::string tag = read_word();
	if (tag.empty()) {
		return fail("expected a section name after '[', found " + found());
	}
	Attributes attributes;
	// Every way out of the loop below has to clear this again, or later values would be held to
	// the rules for headers.
	in_header = true;
	for (;;) {
		skip_spaces();
		if (peek() == ']') {
			advance();
			break;
		}
		if (at_line_end()) {
			in_header = false;
			return fail("expected ']' to close the [" + tag + "] header, found " + found());
		}
		std::string key = read_word();
		if (key.empty() || peek() != '=') {
			in_header = false;
			return fail("expected name=value or ']' in the [" + tag + "] header, found " + found());
		}
		advance();
		Variant value;
		if (at_line_end() || !read_value(value)) {
			in_header = false;
			// When read_value() failed, its message is already recorded; only a line that ends
			// after '=' still needs one.
			return error.empty() ? fail("expected a value after '" + key + "=', found " + found()) : false;
		}
		// An attribute that is written twice keeps its last value.
		attributes[key] = value;
	}
	in_header = false;
	skip_spaces();
	if (!at_line_end()) {
		return fail("expected the end of the line after the [" + tag + "] header, found " + found());
	}
	return begin_section(tag, attributes, start_line);
}

bool SceneReader::read_property() {
	int start_line = line;
	size_t begin = pos;
	// The name runs up to '=' or a space, so slashes and dots belong to it. The value may cover
	// several lines inside brackets, which is why the line is remembered before reading.
	while (!at_end() && peek() != '=' && peek() != '\n' && peek() != ' ' && peek() != '\t' && peek() != '\r') {
		advance();
	}
	std::string name = text.substr(begin, pos - begin);
	skip_spaces();
	if (peek() != '=') {
		return fail("expected '=' after '" + name + "', found " + found());
	}
	advance();
	skip_spaces();
	if (at_line_end()) {
		return fail("expected a value after '=', found " + found());
	}
	Variant value;
	if (!read_value(value)) {
		return false;
	}
	skip_spaces();
	// Catches a second value or stray text on the line, such as "x = 1 2", which would otherwise
	// be read as the next property.
	if (!at_line_end()) {
		return fail("expected the end of the line after the value of '" + name + "', found " + found());
	}
	return take_property(StringName(name), std::move(value), start_line);
}

// Drops what belongs to one section only. The resource itself stays alive in data->resources and
// the node's entry stays in data->nodes.
void SceneReader::end_section() {
	probe.reset();
	current_resource = nullptr;
	current_node_paths.clear();
	section = Section::NONE;
}

bool SceneReader::begin_section(const std::string &p_tag, const Attributes &p_attributes, int p_line) {
	// Comes first, so that the old probe and node_paths list are gone before the new header is
	// looked at. section_tag must be set before any failure below, as string_attribute() puts it
	// in its messages.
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
	r_value = String(it->second).std_string();
	return true;
}

bool SceneReader::begin_scene(const Attributes &p_attributes, int p_line) {
	if (seen_scene_header) {
		return fail_at(p_line, "expected one [gd_scene] header, found a second one");
	}
	// Set before the format is looked at, because it records that the header was met, not that it
	// was good. A bad format stops the load anyway.
	seen_scene_header = true;
	section = Section::SCENE;
	auto format = p_attributes.find("format");
	if (format == p_attributes.end()) {
		return fail_at(p_line, "expected a format=3 or format=4 attribute in [gd_scene], found none");
	}
	if (format->second.get_type() != Variant::INT || (int64_t(format->second) != 3 && int64_t(format->second) != 4)) {
		return fail_at(p_line,
				"expected format=3 or format=4 in [gd_scene], found format=" + format->second.stringify().std_string());
	}
	return true;
}

std::string SceneReader::disk_path(const std::string &p_path) const {
	static const std::string prefix = "res://";
	if (p_path.rfind(prefix, 0) == 0) {
		return (std::filesystem::path(session.project_dir) / p_path.substr(prefix.size())).string();
	}
	if (std::filesystem::path(p_path).is_absolute()) {
		return p_path;
	}
	return (std::filesystem::path(file_dir) / p_path).string();
}

bool SceneReader::begin_ext_resource(const Attributes &p_attributes, int p_line) {
	section = Section::EXT_RESOURCE;
	std::string type, path, id;
	if (!string_attribute(p_attributes, "type", p_line, true, type) ||
			!string_attribute(p_attributes, "path", p_line, true, path) ||
			!string_attribute(p_attributes, "id", p_line, true, id)) {
		return false;
	}
	if (ext_resources.count(id)) {
		return fail_at(p_line, "expected a new id for [ext_resource], found id=\"" + id + "\" again");
	}
	ExtResource resource;
	if (type == "PackedScene") {
		if (!load_packed_scene(path, p_line, resource)) {
			return false;
		}
	} else if (type == "Texture2D") {
		std::string file = disk_path(path);
		// For a texture only the presence of the file is checked here; the object gets the path as
		// the scene wrote it, not the path on disk.
		if (!std::filesystem::is_regular_file(file)) {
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
	// Held here as well because the id map goes away with the reader, while the scene's nodes may
	// need the resource at every instantiation.
	data->resources.push_back(resource.resource);
	ext_resources.emplace(id, std::move(resource));
	return true;
}

// Reads another scene through a nested SceneReader that shares the session, so each file is parsed
// at most once per load however many files name it.
bool SceneReader::load_packed_scene(const std::string &p_path, int p_line, ExtResource &r_resource) {
	std::string file = disk_path(p_path);
	std::string key = normalized(file);
	// loading holds the chain of files from the outermost one to this one. If a.tscn instances
	// b.tscn and that names a.tscn again, the chain is a, b and the match stops an endless
	// recursion. Two files that both use a third are fine, since it has left the chain by then.
	for (const std::string &open : session.loading) {
		if (open == key) {
			return fail_at(p_line,
					"expected a scene that does not instance itself, found " + p_path + " already being loaded");
		}
	}
	auto cached = session.cache.find(key);
	if (cached == session.cache.end()) {
		std::string sub_text;
		if (!read_file(file, sub_text)) {
			return fail_at(p_line, "expected a scene file at " + p_path + ", found none (looked for " + file + ")");
		}
		session.loading.push_back(key);
		SceneReader sub(session, sub_text, file, std::filesystem::path(file).parent_path().string());
		bool ok = sub.read();
		// Must run whether or not the read succeeded, so that the chain again ends with the
		// current file.
		session.loading.pop_back();
		if (!ok) {
			// Assigned directly rather than through fail(), which would put this file's name and
			// line in front of the one where the problem lies.
			error = sub.error;
			return false;
		}
		LoadedScene loaded;
		loaded.scene.instantiate();
		loaded.scene->set_path(String(p_path));
		std::shared_ptr<const SceneData> sub_data = sub.data;
		// The lambda holds its own share of the data, so the scene can be instantiated after the
		// nested reader and the session are gone.
		loaded.scene->_set_factory([sub_data]() { return sub_data->instantiate(); });
		loaded.root_class = sub.root_class;
		cached = session.cache.emplace(key, std::move(loaded)).first;
	}
	r_resource.resource = cached->second.scene;
	r_resource.scene_root_class = cached->second.root_class;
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
	const ClassDB::ClassInfo *info = ClassDB::find_class(StringName(type));
	// A class without create cannot be made from a file, and the Resource check keeps nodes and
	// other objects out, whose lifetime is handled differently.
	if (!info || !info->create || !ClassDB::is_parent_class(info->name, "Resource")) {
		return fail_at(p_line, "expected a resource class the engine can create, found type=\"" + type + "\"");
	}
	Variant resource = ClassDB::instantiate(info->name);
	// Resources are made once, while loading, and their properties are set on them directly. Nodes
	// differ: their values are recorded and set again for every instance.
	current_resource = resource;
	data->resources.push_back(resource);
	sub_resources.emplace(id, resource);
	return true;
}

bool SceneReader::begin_node(const Attributes &p_attributes, int p_line) {
	section = Section::NODE;
	static const char *known[] = { "name", "type", "parent", "instance", "node_paths", "groups", "index", "owner" };
	// An attribute that is not in the list stops the load instead of being dropped in silence.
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
	// These characters mean something in node paths. A '/' in a name would make the keys of
	// node_by_path ambiguous, and a node named "." would clash with the root.
	if (entry.name.empty() || entry.name.find_first_of(".:@/\"%") != std::string::npos) {
		return fail_at(p_line, "expected a node name without . : @ / \" or %, found name=\"" + entry.name + "\"");
	}
	std::string path;
	StringName probe_class;
	// The parent is settled first, which also decides whether this is the root. Nothing is added
	// to data until all the checks below have passed.
	if (!node_parent(p_attributes, entry.name, p_line, entry.parent, path) ||
			!node_class(p_attributes, p_line, entry, probe_class)) {
		return false;
	}
	auto node_paths = p_attributes.find("node_paths");
	if (node_paths != p_attributes.end()) {
		if (node_paths->second.get_type() != Variant::PACKED_STRING_ARRAY) {
			return fail_at(p_line, "expected node_paths=PackedStringArray(...) in [node], found " +
										   describe_value(node_paths->second));
		}
		for (const String &name : PackedStringArray(node_paths->second)) {
			current_node_paths.push_back(name.std_string());
		}
	}
	// A probe of an instanced scene is a bare node of its root class, not a full instance, so
	// checking its properties does not build the nodes below it.
	probe.reset(Object::cast_to<Node>(static_cast<Object *>(ClassDB::instantiate(probe_class))));
	if (!probe) {
		return fail_at(p_line, "expected a node class the engine can create, found '" + probe_class.std_string() + "'");
	}
	if (entry.parent < 0) {
		// If the root is itself an instanced scene, probe_class is the root class of that scene,
		// so the class is passed on through any depth of nesting.
		root_class = probe_class;
	}
	// The size before push_back() is the index the entry is about to get.
	node_by_path[path] = int(data->nodes.size());
	data->nodes.push_back(std::move(entry));
	return true;
}

bool SceneReader::node_parent(
		const Attributes &p_attributes, const std::string &p_name, int p_line, int &r_parent, std::string &r_path) {
	std::string parent;
	bool has_parent = p_attributes.count("parent") > 0;
	if (!string_attribute(p_attributes, "parent", p_line, false, parent)) {
		return false;
	}
	// The first node of a file is the root and must have no parent; every later one must name its
	// parent, so a scene has exactly one root.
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
	auto it = node_by_path.find(parent);
	if (it == node_by_path.end()) {
		return fail_at(p_line, "expected parent=\"" + parent + "\" to name a node above, found no such node");
	}
	r_parent = it->second;
	// Under the root the path is the bare name. With the root as ".", a "Panel" with parent="."
	// gets the key "Panel", and a "Label" with parent="Panel" gets "Panel/Label".
	r_path = parent == "." ? p_name : parent + "/" + p_name;
	// Two children of the same name would share a key, and paths to the first would then lead to
	// the second.
	if (node_by_path.count(r_path)) {
		return fail_at(
				p_line, "expected a name not yet used under \"" + parent + "\", found a second node '" + p_name + "'");
	}
	return true;
}

bool SceneReader::node_class(
		const Attributes &p_attributes, int p_line, NodeEntry &r_entry, StringName &r_probe_class) {
	std::string type;
	if (!string_attribute(p_attributes, "type", p_line, false, type)) {
		return false;
	}
	auto instance = p_attributes.find("instance");
	if (instance != p_attributes.end()) {
		if (!type.empty()) {
			return fail_at(p_line, "expected either type= or instance= in [node], found both");
		}
		// Becomes null when the value is not an object, which the loop then skips over to the
		// error below.
		Object *object = instance->second;
		// The value has already been resolved to an object, so its id is no longer known.
		// Comparing pointers finds the entry again, which is needed for the class of its root.
		for (const auto &[id, resource] : ext_resources) {
			if (object && resource.scene_root_class != StringName() &&
					static_cast<Object *>(resource.resource) == object) {
				r_entry.instance = Ref<PackedScene>(resource.resource);
				r_probe_class = resource.scene_root_class;
				return true;
			}
		}
		return fail_at(p_line,
				"expected instance=ExtResource(...) of a PackedScene, found " + describe_value(instance->second));
	}
	if (type.empty()) {
		return fail_at(p_line, "expected a type=\"...\" or instance=ExtResource(...) attribute in [node], found none");
	}
	const ClassDB::ClassInfo *info = ClassDB::find_class(StringName(type));
	if (!info || !info->create || !ClassDB::is_parent_class(info->name, "Node")) {
		return fail_at(p_line, "expected a node class the engine knows, found type=\"" + type + "\"");
	}
	r_entry.type = info->name;
	r_probe_class = info->name;
	return true;
}

bool SceneReader::take_property(const StringName &p_name, Variant p_value, int p_line) {
	// A sub-resource takes the value at once, while a node's value is tried on the probe and then
	// stored for instantiate().
	if (section == Section::SUB_RESOURCE) {
		return apply_checked(current_resource, false, p_name, p_value, p_line);
	}
	if (section != Section::NODE) {
		return fail_at(p_line, "expected properties only under [node] or [sub_resource], found '" +
									   p_name.std_string() + "' under [" + section_tag + "]");
	}
	NodeEntry &entry = data->nodes.back();
	// A name listed in node_paths cannot be tried on the probe, as the node it leads to does not
	// exist yet. Its value must be a NodePath and the property a declared one; whether the path
	// leads anywhere is seen only at instantiation.
	bool is_node_path = std::find(current_node_paths.begin(), current_node_paths.end(), p_name.std_string()) !=
						current_node_paths.end();
	if (!is_node_path) {
		if (!apply_checked(probe.get(), true, p_name, p_value, p_line)) {
			return false;
		}
		// Stored after the check because apply_checked() may have converted the value to the
		// declared type.
		entry.properties.push_back(PropertyValue { p_name, std::move(p_value), p_line });
		return true;
	}
	if (p_value.get_type() != Variant::NODE_PATH) {
		return fail_at(p_line, "expected a NodePath for '" + p_name.std_string() + "' (listed in node_paths), found " +
									   describe_value(p_value));
	}
	if (!find_declared(probe->_get_class_namev(), p_name)) {
		return fail_at(p_line, "expected a property of " + probe->_get_class_namev().std_string() + ", found '" +
									   p_name.std_string() + "'");
	}
	entry.node_paths.push_back(PropertyValue { p_name, std::move(p_value), p_line });
	return true;
}

// An extension property's setter judges the value itself, as the engine leaves it to; an
// engine property's value must fit its declared type; and whatever is set must be taken.
bool SceneReader::apply_checked(
		Object *p_target, bool p_is_probe, const StringName &p_name, Variant &r_value, int p_line) {
	const StringName &class_name = p_target->_get_class_namev();
	const ClassDB::PropertyEntry *declared = find_declared(class_name, p_name);
	if (declared && !declared->setter.is_empty()) {
		// The setter is not run on a probe; it gets the value when instantiate() sets it on a real
		// node. A sub-resource is the real object, so it is set now.
		if (!p_is_probe) {
			p_target->set(p_name, r_value);
		}
		return true;
	}
	// Has to come before the set below, which should receive the converted value.
	if (declared && !fit_declared_type(declared->info, r_value)) {
		return fail_at(p_line, "expected " + describe_property_type(declared->info) + " value for '" +
									   p_name.std_string() + "' of " + class_name.std_string() + ", found " +
									   describe_value(r_value));
	}
	// On a sub-resource this is the set that lasts, on a probe a trial whose object is thrown
	// away. An undeclared name gets here as well, since an object may take properties that its
	// class does not list.
	if (offline_detail::set_accepted(p_target, p_name, r_value)) {
		return true;
	}
	if (declared) {
		return fail_at(p_line, "expected a valid " + type_name(declared->info.type) + " for '" + p_name.std_string() +
									   "' of " + class_name.std_string() + ", found a value it refuses");
	}
	return fail_at(p_line, "expected a property of " + class_name.std_string() + ", found '" + p_name.std_string() +
								   "' (" + describe_value(r_value) + " value it does not take)");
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
	// Both ends go through the same lookup, with a pointer to the index each one fills. Only nodes
	// above this section are known, and "." names the root.
	for (const auto &[path, index] : { std::pair { from, &connection.from }, std::pair { to, &connection.to } }) {
		auto it = node_by_path.find(path);
		if (it == node_by_path.end()) {
			return fail_at(p_line, "expected a node above for \"" + path + "\" in [connection], found none");
		}
		*index = it->second;
	}
	auto flags = p_attributes.find("flags");
	if (flags != p_attributes.end()) {
		if (flags->second.get_type() != Variant::INT) {
			return fail_at(
					p_line, "expected an integer for flags= in [connection], found " + describe_value(flags->second));
		}
		// Stays 0 when the attribute is absent, and is handed to connect() unchanged.
		connection.flags = uint32_t(int64_t(flags->second));
	}
	data->connections.push_back(connection);
	return true;
}

// Shared by both entry points. The result has either an error and no scene, or a scene and an
// empty error. The factory takes its own share of the data, so the reader and its text may go once
// this returns.
SceneLoadResult finish(SceneReader &p_reader, const std::string &p_resource_path) {
	SceneLoadResult result;
	if (!p_reader.read()) {
		result.error = p_reader.error;
		return result;
	}
	result.scene.instantiate();
	result.scene->set_path(String(p_resource_path));
	std::shared_ptr<const SceneData> data = p_reader.data;
	result.scene->_set_factory([data]() { return data->instantiate(); });
	return result;
}

std::string parent_dir(const std::string &p_path) {
	std::string dir = std::filesystem::path(p_path).parent_path().string();
	// A bare file name such as "menu.tscn" has no parent path, so the current directory is named
	// explicitly.
	return dir.empty() ? "." : dir;
}

} // namespace

SceneLoadResult load_scene(const std::string &p_path, const std::string &p_project_dir) {
	// Comes first because reading looks up classes and creates objects from the start.
	start_engine();
	static const std::string prefix = "res://";
	bool resource_path = p_path.rfind(prefix, 0) == 0;
	std::string project_dir = p_project_dir;
	if (project_dir.empty()) {
		project_dir = resource_path ? "." : parent_dir(p_path);
	}
	std::string file =
			resource_path ? (std::filesystem::path(project_dir) / p_path.substr(prefix.size())).string() : p_path;
	std::string text;
	if (!read_file(file, text)) {
		SceneLoadResult result;
		result.error = file + ": cannot open the file";
		return result;
	}
	LoadSession session;
	session.project_dir = project_dir;
	// The outermost file joins the chain by hand, since load_packed_scene() adds only nested ones.
	// Without it, a file that instances itself would be read a second time before being caught.
	session.loading.push_back(normalized(file));
	SceneReader reader(session, text, file, parent_dir(file));
	return finish(reader, resource_path ? p_path : file);
}

// Works like load_scene() on text already in memory. p_file_name is not opened here: it appears in
// errors, becomes the scene's path, gives the directory for relative paths and stands in the chain
// of files being read, so a nested scene that names it is refused.
SceneLoadResult load_scene_text(
		const std::string &p_text, const std::string &p_file_name, const std::string &p_project_dir) {
	start_engine();
	LoadSession session;
	session.project_dir = p_project_dir.empty() ? parent_dir(p_file_name) : p_project_dir;
	session.loading.push_back(normalized(p_file_name));
	SceneReader reader(session, p_text, p_file_name, parent_dir(p_file_name));
	return finish(reader, p_file_name);
}

} // namespace offline
