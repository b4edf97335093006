/*
 * Moves the cursor over blanks, comments and words and puts failures into words. Movement goes
 * through advance(), one character at a time, so that the line number in an error stays right.
 */
#include "text_cursor.hpp"

#include <offline/text.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>

namespace offline::text {

void TextCursor::skip_spaces() {
	// In "\r\n" the '\r' is passed as a space, so the pair counts as one line, at the '\n'.
	while (!at_end() && (peek() == ' ' || peek() == '\t' || (peek() == '\r' && !at_line_break()))) {
		advance();
	}
}

void TextCursor::skip_blank_lines() {
	for (;;) {
		skip_spaces();
		if (at_line_break()) {
			advance();
		} else if (peek() == ';') {
			while (!at_end() && !at_line_break()) {
				advance();
			}
		} else {
			return;
		}
	}
}

std::string TextCursor::read_word() {
	size_t begin = pos;
	while (!at_end() && (std::isalnum(static_cast<unsigned char>(peek())) || peek() == '_')) {
		advance();
	}
	return text.substr(begin, pos - begin);
}

std::string TextCursor::found() const {
	if (at_end()) {
		return "end of file";
	}
	if (peek() == '\n' || peek() == '\r') {
		return "end of line";
	}
	size_t end = pos;
	// Quotes at most 24 characters of a token, and at least one, so that a lone '(' is shown too.
	while (end < text.size() && end - pos < 24 &&
			(std::isalnum(static_cast<unsigned char>(text[end])) || text[end] == '_' || text[end] == '.' ||
					text[end] == '-')) {
		end++;
	}
	return "'" + text.substr(pos, std::max<size_t>(end - pos, 1)) + "'";
}

bool TextCursor::fail_at(int p_line, const std::string &p_message) {
	if (error_line.empty()) {
		error_line = file_name + ":" + std::to_string(p_line) + ": " + p_message;
	}
	return false;
}

} // namespace offline::text
