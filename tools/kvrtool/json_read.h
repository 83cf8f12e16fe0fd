// A small JSON reader for kvrtool build: the whole text into a tree of values, each with the
// line it starts on, so that a fault further on can be reported by line.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kvr::tool {

struct JsonMember;

struct JsonValue {
    enum class Kind { Null, Bool, Number, String, Array, Object };
    Kind kind = Kind::Null;
    int line = 0;
    bool boolean = false;
    bool whole = false;          // a number without fraction or exponent that fits `integer`
    long long integer = 0;
    std::string text;            // a string's value, or a number as written
    std::vector<JsonValue> items;                              // an array's
    std::vector<JsonMember> members;   // an object's, in order

    const JsonValue* member(std::string_view key) const;
};

struct JsonMember {
    std::string key;
    JsonValue value;
};

// Deeper nesting than this is refused (kvrtool's documents are three levels deep).
inline constexpr int kMaxJsonDepth = 64;

// Reads one JSON value that fills the whole text (blanks around it allowed). On failure
// returns false with the line and the reason.
bool parse_json(std::string_view text, JsonValue& out, int& error_line, std::string& reason);

}  // namespace kvr::tool
