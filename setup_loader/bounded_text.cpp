/*
 * Appends text into caller-owned fixed storage and keeps a zero after the current length. Every
 * append goes through text_append_count, which checks for space before copying anything.
 */
#include "setup_loader/bounded_text.h"

namespace loader {

TextBuffer text_on(char* storage, std::size_t capacity) {
    storage[0] = '\0';
    return TextBuffer{storage, capacity, 0, false};
}

std::size_t text_length(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0') ++n;
    return n;
}

bool text_append_count(TextBuffer& text, const char* tail, std::size_t count) {
    // The test is >= because one byte must stay free for the zero: with capacity 8 and length 3,
    // at most 4 characters fit.
    if (count >= text.capacity - text.length) {
        text.overflow = true;
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) text.data[text.length + i] = tail[i];
    text.length += count;
    text.data[text.length] = '\0';
    return true;
}

bool text_append(TextBuffer& text, const char* tail) {
    return text_append_count(text, tail, text_length(tail));
}

bool text_append_char(TextBuffer& text, char c) { return text_append_count(text, &c, 1); }

bool text_append_decimal(TextBuffer& text, unsigned value) {
    // Ten digits hold any 32-bit unsigned value. The do loop writes "0" for zero, and the digits
    // come out lowest first, so they are reversed.
    char digits[10];
    std::size_t n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    char ordered[10];
    for (std::size_t i = 0; i < n; ++i) ordered[i] = digits[n - 1 - i];
    return text_append_count(text, ordered, n);
}

}  // namespace loader
