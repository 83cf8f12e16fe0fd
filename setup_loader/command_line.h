// The command line that starts the setup program: three quoted paths, then the loader's
// own arguments, each split off the loader's command line and quoted again so that the
// usual reading of a command line (the C runtime's, CommandLineToArgvW's) gives each one
// back exactly.
#pragma once

#include "setup_loader/bounded_text.h"

namespace loader {

// Reads the next argument of a command line, from `cursor` on. Characters with codes 1 to
// 32 separate arguments; a stretch in double quotes may hold them; the quote characters
// are dropped; an empty pair of quotes in front of an argument is skipped. Appends the
// argument to `argument` (when not null) and returns the position after it, or null when
// no argument is left.
const char* next_argument(const char* cursor, TextBuffer* argument);

// Rewrites the text from `start` to its end as one argument in double quotes, in the form
// that the usual reading turns back into that text: a run of backslashes right before a
// quote (an embedded one or the closing one) is doubled, an embedded quote gets a backslash.
// Text without quotes and without a backslash at its end only gains the two quotes. False
// (and `overflow` set, the text unchanged) when the result does not fit.
bool quote_in_place(TextBuffer& text, std::size_t start);

// Appends, for every argument after the program name (argument 0), a space and the
// argument quoted as quote_in_place does. False when `tail` overflowed.
bool build_argument_tail(const char* loader_command_line, TextBuffer& tail);

// "<temp>\Setup.bin" "<temp>" "<loader dir>" followed by one space and the argument tail;
// the two folders are quoted as quote_in_place does. False when `line` overflowed.
bool build_setup_command_line(const char* temp_folder, const char* loader_directory,
                              const char* loader_command_line, TextBuffer& line);

// The folder of a module path: the text before its last backslash, searched from the last
// character down to the second; empty when there is none.
bool loader_directory_of(const char* module_path, TextBuffer& directory);

}  // namespace loader
