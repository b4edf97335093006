// A position in a text file being read: characters, lines, words, and the one error that
// stops the reading. Knows nothing of what the text means.
#pragma once

#include <cstddef>
#include <string>

namespace offline::text {

class TextCursor {
public:
	TextCursor(const std::string &p_text, std::string p_file_name) : text(p_text), file_name(std::move(p_file_name)) {}

	const std::string &file() const { return file_name; }
	int line() const { return current_line; }
	size_t offset() const { return pos; }
	const std::string &source() const { return text; }

	bool at_end() const { return pos >= text.size(); }
	char peek(size_t p_ahead = 0) const { return pos + p_ahead < text.size() ? text[pos + p_ahead] : '\0'; }
	// A line ends with "\n", "\r\n" or a lone "\r", as in the engine's reader: files saved
	// with old Mac line endings load too.
	bool at_line_break() const { return peek() == '\n' || (peek() == '\r' && peek(1) != '\n'); }
	void advance() {
		if (at_line_break()) {
			current_line++;
		}
		pos++;
	}
	void skip_spaces();
	// Blank lines and ';' comments as well as spaces.
	void skip_blank_lines();
	// Inside brackets a value may run over several lines, except on a single-line stretch (a
	// section header).
	void skip_gap() { single_line ? skip_spaces() : skip_blank_lines(); }
	bool at_line_end() const { return at_end() || at_line_break() || peek() == ';'; }
	// Letters, digits and '_'.
	std::string read_word();
	// What stands at the cursor, for an error: "end of line", "end of file" or a quoted token.
	std::string found() const;

	// Values that must end on the line they start on.
	bool single_line = false;

	// Records the first error only, as "FILE:LINE: message"; always false.
	bool fail(const std::string &p_message) { return fail_at(current_line, p_message); }
	bool fail_at(int p_line, const std::string &p_message);
	// Another file's error line as this reading's error; always false.
	bool fail_with(const std::string &p_error_line) {
		if (error_line.empty()) {
			error_line = p_error_line;
		}
		return false;
	}
	bool failed() const { return !error_line.empty(); }
	const std::string &error() const { return error_line; }

private:
	const std::string &text;
	std::string file_name;
	size_t pos = 0;
	int current_line = 1;
	std::string error_line;
};

} // namespace offline::text
