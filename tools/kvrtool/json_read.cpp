/*
 * Parses JSON text into a JsonValue tree with a recursive-descent parser that walks the text once.
 * The parser keeps a position, a line counter for error reports and the reason for the first
 * failure. Each value records the line it starts on. Strings are decoded into UTF-8. Numbers keep
 * their text, plus an integer when they are whole and short. parse_json replaces its output only
 * when the whole text parses, and member lookup returns the first matching key.
 */
#include "tools/kvrtool/json_read.h"

#include <cstdlib>

namespace kvr::tool {

// Linear search in member order: with duplicate keys the first one wins, and nullptr means the key
// is absent.
const JsonValue* JsonValue::member(std::string_view key) const {
    for (const JsonMember& m : members)
        if (m.key == key) return &m.value;
    return nullptr;
}

namespace {

class JsonParser {
public:
    explicit JsonParser(std::string_view text) : text_(text) {}

    bool parse(JsonValue& out, int& error_line, std::string& reason) {
        skip_blanks();
        // The comma expression skips blanks after the value, and then the text must be exhausted;
        // otherwise fail records the reason and yields false.
        const bool ok = value(out, 0) && (skip_blanks(), at_end() || fail("more text after the end of the JSON value"));
        if (!ok) {
            // line_ stays where scanning stopped, so the reported line is the one where the fault
            // was found.
            error_line = line_;
            reason = reason_;
        }
        return ok;
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    // Returns false so that callers can write return fail(...). Parsing stops at the first fault,
    // so the stored reason belongs to that fault.
    bool fail(std::string reason) {
        reason_ = std::move(reason);
        return false;
    }

    void skip_blanks() {
        while (!at_end()) {
            const char c = text_[pos_];
            // Only '\n' advances the line count; '\r' is skipped as a blank, so "\r\n" counts
            // once.
            if (c == '\n') ++line_;
            else if (c != ' ' && c != '\t' && c != '\r') break;
            ++pos_;
        }
    }

    bool literal(std::string_view word) {
        // substr clamps at the end of the text, so a word cut short such as "tru" fails and
        // nothing is read past the end.
        if (text_.substr(pos_, word.size()) != word) return fail("not a JSON value");
        pos_ += word.size();
        return true;
    }

    bool value(JsonValue& out, int depth) {
        // Depth grows by one for each nested object or array, so deeply nested input fails with a
        // reason and does not exhaust the stack.
        if (depth > kMaxJsonDepth) return fail("nested deeper than " + std::to_string(kMaxJsonDepth) + " levels");
        out.line = line_;
        switch (peek()) {
        case '{': return object(out, depth);
        case '[': return array(out, depth);
        case '"': out.kind = JsonValue::Kind::String; return string(out.text);
        case 't': out.kind = JsonValue::Kind::Bool; out.boolean = true; return literal("true");
        case 'f': out.kind = JsonValue::Kind::Bool; out.boolean = false; return literal("false");
        case 'n': out.kind = JsonValue::Kind::Null; return literal("null");
        // peek returns '\0' both at the end and for a NUL byte in the text. at_end tells the two
        // apart, and a real NUL falls through to the unexpected-character error.
        case '\0':
            if (at_end()) return fail("the text ends where a value should be");
            break;
        default: break;
        }
        if (peek() == '-' || (peek() >= '0' && peek() <= '9')) return number(out);
        return fail(std::string("unexpected '") + peek() + "' where a value should be");
    }

    // Entered on '{'. Members are kept in input order, and duplicate keys are stored as they are.
    bool object(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Object;
        ++pos_;
        skip_blanks();
        if (peek() == '}') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_blanks();
            if (peek() != '"') return fail("expected a quoted key in an object");
            std::string key;
            if (!string(key)) return false;
            skip_blanks();
            if (peek() != ':') return fail("expected ':' after the key \"" + key + "\"");
            ++pos_;
            skip_blanks();
            JsonValue member;
            if (!value(member, depth + 1)) return false;
            out.members.push_back(JsonMember{std::move(key), std::move(member)});
            skip_blanks();
            // After a comma the loop requires a quoted key, so a trailing comma as in {"a":1,}
            // fails with "expected a quoted key".
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == '}') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or '}' in an object");
        }
    }

    bool array(JsonValue& out, int depth) {
        out.kind = JsonValue::Kind::Array;
        ++pos_;
        skip_blanks();
        if (peek() == ']') {
            ++pos_;
            return true;
        }
        for (;;) {
            skip_blanks();
            JsonValue item;
            // A trailing comma as in [1,] fails here, because value meets ']' and reports an
            // unexpected character.
            if (!value(item, depth + 1)) return false;
            out.items.push_back(std::move(item));
            skip_blanks();
            if (peek() == ',') {
                ++pos_;
                continue;
            }
            if (peek() == ']') {
                ++pos_;
                return true;
            }
            return fail("expected ',' or ']' in an array");
        }
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    bool hex4(unsigned& code) {
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(peek());
            if (d < 0) return fail("\\u needs four hex digits");
            // Example: "00e9" accumulates to 0xE9, which is 233.
            code = code * 16 + static_cast<unsigned>(d);
            ++pos_;
        }
        return true;
    }

    // Encodes a code point as 1 to 4 UTF-8 bytes. Example: 0xE9 gives 0xC0|3 = 0xC3 and 0x80|0x29
    // = 0xA9.
    static void append_utf8(std::string& out, unsigned code) {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }

    bool string(std::string& out) {
        ++pos_;  // the opening quote
        for (;;) {
            if (at_end()) return fail("a string is not closed");
            const char c = text_[pos_++];
            if (c == '"') return true;
            // Raw line breaks get their own message ahead of the general control-character check.
            // Because strings never span lines, line_ stays accurate.
            if (c == '\n' || c == '\r') return fail("a string runs past the end of its line");
            if (static_cast<unsigned char>(c) < 0x20) return fail("a control character in a string");
            if (c != '\\') {
                out += c;
                continue;
            }
            if (at_end()) return fail("a string is not closed");
            const char e = text_[pos_++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                unsigned code = 0;
                if (!hex4(code)) return false;
                if (code >= 0xD800 && code < 0xDC00) {
                    unsigned low = 0;
                    if (text_.substr(pos_, 2) != "\\u") return fail("a lone surrogate in \\u");
                    pos_ += 2;
                    if (!hex4(low)) return false;
                    if (low < 0xDC00 || low >= 0xE000) return fail("a lone surrogate in \\u");
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code < 0xE000) {
                    return fail("a lone surrogate in \\u");
                }
                append_utf8(out, code);
                break;
            }
            default: return fail(std::string("unknown escape \\") + e);
            }
        }
    }

    bool number(JsonValue& out) {
        out.kind = JsonValue::Kind::Number;
        const std::size_t start = pos_;
        bool fraction = false;
        if (peek() == '-') ++pos_;
        // A leading zero stands alone, so for "012" the number ends after the 0 and the enclosing
        // parser then fails on the '1'.
        if (peek() == '0') {
            ++pos_;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9') ++pos_;
        } else {
            return fail("a minus sign without digits");
        }
        if (peek() == '.') {
            fraction = true;
            ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return fail("a decimal point without digits after it");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        if (peek() == 'e' || peek() == 'E') {
            fraction = true;
            ++pos_;
            if (peek() == '+' || peek() == '-') ++pos_;
            if (!(peek() >= '0' && peek() <= '9')) return fail("an exponent without digits");
            while (peek() >= '0' && peek() <= '9') ++pos_;
        }
        out.text = std::string(text_.substr(start, pos_ - start));
        // Whole numbers of up to 15 digits; anything longer is no count or coordinate anyway.
        const std::size_t digits = out.text.size() - (out.text[0] == '-' ? 1 : 0);
        if (!fraction && digits <= 15) {
            out.whole = true;
            out.integer = std::strtoll(out.text.c_str(), nullptr, 10);
        }
        return true;
    }

    std::string_view text_;
    std::size_t pos_ = 0;
    // 1-based line of pos_. Only skip_blanks advances it, because a newline anywhere else is an
    // error.
    int line_ = 1;
    std::string reason_;
};

}  // namespace

bool parse_json(std::string_view text, JsonValue& out, int& error_line, std::string& reason) {
    // Parsing into a local value leaves out unchanged when parsing fails.
    JsonValue value;
    JsonParser parser(text);
    if (!parser.parse(value, error_line, reason)) return false;
    out = std::move(value);
    return true;
}

}  // namespace kvr::tool
