## Where an engine newer than 4.3 changed something incidental, what a check compares instead of
## the bytes. Each allowance takes away exactly the engine's own change and nothing that the
## extension declares or does; Godot 4.3 is held to the bytes. README.md lists them.
extends RefCounted


## Whether this engine is newer than 4.3, the oldest the extension supports.
static func newer_engine() -> bool:
	var version := Engine.get_version_info()
	return version.major > 4 or (version.major == 4 and version.minor > 3)


## "doctool api_type": a line the doctool wrote, without the api_type="extension" that newer
## engines add to the class line of every extension class. Any other api_type stays, and so
## does everything else the line says.
static func doctool_line(line: String) -> String:
	if newer_engine() and line.strip_edges().begins_with("<class "):
		return line.replace(' api_type="extension"', "")
	return line


## "help no-break space": the text of a help page with its no-break spaces (U+00A0, which newer
## engines put after "Class:") read as plain spaces, so that strip_edges() and the words match.
static func help_text(text: String) -> String:
	return text.replace("\u00a0", " ") if newer_engine() else text


## "float read back": whether the engine reads text back as value. Godot 4.3's num_scientific
## shows 6 digits, and the check compares those. Newer engines show 17, and so show what the
## engine's to_float has always done (4.3 alike): it is not correctly rounded, and lands up to
## two units in the last place away (two for "0.016666666666666666", one for
## "0.11666666666666665").
static func reads_back(text: String, value: float) -> bool:
	if not newer_engine():
		return String.num_scientific(text.to_float()) == String.num_scientific(value)
	return absf(text.to_float() - value) <= 2.0 * _ulp(value)


## The distance from value to the next double away from zero (normal values).
static func _ulp(value: float) -> float:
	if value == 0.0:
		return 5e-324
	var magnitude := absf(value)
	var exponent := floori(log(magnitude) / log(2.0))
	# log() may round across a power of two.
	while pow(2.0, exponent) > magnitude:
		exponent -= 1
	while pow(2.0, exponent + 1) <= magnitude:
		exponent += 1
	return pow(2.0, exponent - 52)
