// Fixed-size text buffers for the loader. The loader runs without a C runtime and every
// path it builds is bounded, so text is assembled in caller-owned storage; an append that
// would not fit sets `overflow` and leaves the text as it was before that append.
#pragma once

#include <cstddef>

namespace loader {

struct TextBuffer {
    char* data;
    std::size_t capacity;  // bytes of storage, the terminating zero included
    std::size_t length;
    bool overflow;
};

// Starts an empty text in `storage` (capacity >= 1).
TextBuffer text_on(char* storage, std::size_t capacity);

// Append whole texts, single characters or the first `count` characters of a text.
// Return false (and set `overflow`) when the result would not fit.
bool text_append(TextBuffer& text, const char* tail);
bool text_append_char(TextBuffer& text, char c);
bool text_append_count(TextBuffer& text, const char* tail, std::size_t count);
bool text_append_decimal(TextBuffer& text, unsigned value);

std::size_t text_length(const char* text);

}  // namespace loader
