#pragma once
// Texts from the controller and the file system on a terminal, in a log or in
// a window: a serial number, a reply, a card name or a file name may hold
// characters that act instead of showing (clear or retitle a terminal, break
// a line, turn the text's direction). Each front end shows them its own way.
#include "common/text.h"

#include <functional>

// Control characters (below U+0020, U+007F, U+0080 to U+009F), Unicode format
// characters (direction marks, embeddings and overrides, zero-width
// characters), the line and paragraph separators and stray surrogates.
bool ActsOnLayout(char32_t character);

// The text with each character that acts on layout replaced by what
// `replacement` makes of it; every other character stays.
QString ReplaceLayoutCharacters(const QString& text,
                                const std::function<QString(char32_t)>& replacement);

// For a terminal or a log: each character that acts on layout as an escape,
// \r, \n and \t, otherwise \xNN up to U+00FF, \uNNNN up to U+FFFF and
// \UNNNNNNNN above; a byte of a file name the system's encoding could not
// read (common/system_file_name.h) as \xNN, that byte. A backslash stays as
// it is: Windows paths are full of them, and the operator reads them every
// day.
QString EscapedText(const QString& text);
// Windows-1251 bytes (a card name, what the controller reports), converted
// first and escaped as above, and a backslash as \\: the escapes are then
// unambiguous, and UnescapedText reads the text back to the same bytes'
// characters, so that an operator can give a card name as it was shown.
QString EscapedText(const Bytes& text);

// The characters of a text escaped as EscapedText(Bytes) escapes them: \\,
// \r, \n, \t, \xNN, \uNNNN and \UNNNNNNNN (hex digits in either case)
// each stand for their character again. A backslash that starts none of them
// stands for itself, so that a name typed with a lone backslash still means
// what it says.
QString UnescapedText(const QString& shown);
