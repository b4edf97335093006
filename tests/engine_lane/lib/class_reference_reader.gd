## Reads a class reference file in the engine's XML format (doc_classes/, or what the doctool
## writes) into names and descriptions, and turns its BBCode into the text the help shows.
extends RefCounted

const SECTIONS := {"member": "members", "method": "methods", "signal": "signals", "constant": "constants"}


## {"name", "inherits", "brief", "description", "members", "methods", "signals", "constants"};
## each of the last four maps an entry's name to its description. Descriptions are stripped;
## an error text under "error" when the file cannot be read.
static func read(path: String) -> Dictionary:
	var parsed := {"name": "", "inherits": "", "brief": "", "description": "", "members": {},
			"methods": {}, "signals": {}, "constants": {}}
	var parser := XMLParser.new()
	if parser.open(path) != OK:
		return {"error": "cannot open " + path}
	# Open elements, each [tag, the entry it belongs to or ""]: text goes to the innermost.
	var open: Array = []
	while parser.read() == OK:
		match parser.get_node_type():
			XMLParser.NODE_ELEMENT:
				var tag := parser.get_node_name()
				var entry := ""
				if tag == "class":
					parsed.name = parser.get_named_attribute_value_safe("name")
					parsed.inherits = parser.get_named_attribute_value_safe("inherits")
				elif SECTIONS.has(tag):
					entry = tag + ":" + parser.get_named_attribute_value_safe("name")
					parsed[SECTIONS[tag]][entry.get_slice(":", 1)] = ""
				elif not open.is_empty():
					entry = open.back()[1]
				if not parser.is_empty():
					open.append([tag, entry])
			XMLParser.NODE_ELEMENT_END:
				open.pop_back()
			XMLParser.NODE_TEXT:
				if open.is_empty():
					continue
				var tag: String = open.back()[0]
				var entry: String = open.back()[1]
				var text := parser.get_node_data()
				if entry != "" and (tag == "description" or SECTIONS.has(tag)):
					var section: String = SECTIONS[entry.get_slice(":", 0)]
					var name := entry.get_slice(":", 1)
					parsed[section][name] += text
				elif entry == "" and tag == "brief_description":
					parsed.brief += text
				elif entry == "" and tag == "description":
					parsed.description += text
	parsed.brief = parsed.brief.strip_edges()
	parsed.description = parsed.description.strip_edges()
	for section in SECTIONS.values():
		for name in parsed[section]:
			parsed[section][name] = parsed[section][name].strip_edges()
	return parsed


## The text the editor's help shows for a description: tags resolved to their names
## ([member speed] to speed, [method toto] to toto(), [Worker] to Worker), one space between words.
static func plain(bbcode: String) -> String:
	var text := bbcode
	text = RegEx.create_from_string("\\[method ([^\\]]+)\\]").sub(text, "$1()", true)
	text = RegEx.create_from_string("\\[(member|signal|constant|enum|param) ([^\\]]+)\\]").sub(text, "$2", true)
	text = RegEx.create_from_string("\\[/?(code|b|i|kbd|codeblock)\\]").sub(text, "", true)
	text = RegEx.create_from_string("\\[([A-Za-z0-9_]+)\\]").sub(text, "$1", true)
	return RegEx.create_from_string("\\s+").sub(text, " ", true).strip_edges()
