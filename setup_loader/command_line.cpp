#include "setup_loader/command_line.h"

namespace loader {

namespace {

bool is_separator(char c) {
    const unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// A space and `text` quoted.
void append_quoted(TextBuffer& line, const char* text) {
    text_append_char(line, ' ');
    const std::size_t start = line.length;
    text_append(line, text);
    quote_in_place(line, start);
}

}  // namespace

const char* next_argument(const char* cursor, TextBuffer* argument) {
    for (;;) {
        while (is_separator(*cursor)) ++cursor;
        if (cursor[0] == '"' && cursor[1] == '"') {
            cursor += 2;
            continue;
        }
        break;
    }
    if (*cursor == '\0') return nullptr;

    bool quoted = false;
    while (*cursor != '\0' && (quoted || !is_separator(*cursor))) {
        if (*cursor == '"') {
            quoted = !quoted;
        } else if (argument) {
            text_append_char(*argument, *cursor);
        }
        ++cursor;
    }
    return cursor;
}

bool quote_in_place(TextBuffer& text, std::size_t start) {
    char* d = text.data;
    // The quoted form is longer by its two quotes, one backslash per quote, and one per
    // backslash that comes right before a quote or the end.
    std::size_t extra = 2, run = 0;
    for (std::size_t i = start; i < text.length; ++i) {
        if (d[i] == '\\') {
            ++run;
            continue;
        }
        if (d[i] == '"') extra += run + 1;
        run = 0;
    }
    extra += run;
    if (extra >= text.capacity - text.length) {
        text.overflow = true;
        return false;
    }
    // Written from the back, so every character is read before its place is overwritten.
    std::size_t from = text.length, to = text.length + extra;
    text.length = to;
    d[to] = '\0';
    d[--to] = '"';
    bool before_quote = true;  // the backslashes met now stand right before a quote
    while (from > start) {
        const char c = d[--from];
        d[--to] = c;
        if (c == '\\') {
            if (before_quote) d[--to] = '\\';
        } else if (c == '"') {
            d[--to] = '\\';
            before_quote = true;
        } else {
            before_quote = false;
        }
    }
    d[--to] = '"';
    return true;
}

bool build_argument_tail(const char* loader_command_line, TextBuffer& tail) {
    const char* cursor = next_argument(loader_command_line, nullptr);  // the program name
    while (cursor) {
        // Look ahead first: an empty quoted pair at the end is not an argument.
        if (!next_argument(cursor, nullptr)) break;
        text_append_char(tail, ' ');
        const std::size_t start = tail.length;
        cursor = next_argument(cursor, &tail);
        quote_in_place(tail, start);
    }
    return !tail.overflow;
}

bool build_setup_command_line(const char* temp_folder, const char* loader_directory,
                              const char* loader_command_line, TextBuffer& line) {
    // The program's own name is read up to the next quote, without escapes: it stays as it is.
    text_append_char(line, '"');
    text_append(line, temp_folder);
    text_append(line, "\\Setup.bin\"");
    append_quoted(line, temp_folder);
    append_quoted(line, loader_directory);
    text_append_char(line, ' ');
    build_argument_tail(loader_command_line, line);
    return !line.overflow;
}

bool loader_directory_of(const char* module_path, TextBuffer& directory) {
    std::size_t cut = 0;
    for (std::size_t i = text_length(module_path); i > 1; --i) {
        if (module_path[i - 1] == '\\') {
            cut = i - 1;
            break;
        }
    }
    return text_append_count(directory, module_path, cut);
}

}  // namespace loader
