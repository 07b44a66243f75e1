// The value of one Talkwork variable or record field: nil, bool, number (integer or float, as
// Lua keeps them) or text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace gloam::talkwork {

struct LuaValue {
    // Alternatives in Lua's terms; integer and float numbers stay apart so that a value read
    // back from a save text has the same subtype it was saved with.
    std::variant<std::monostate, bool, std::int64_t, double, std::string> data;

    LuaValue() = default;
    LuaValue(bool b) : data(b) {}
    LuaValue(int i) : data(std::int64_t{i}) {}
    LuaValue(std::int64_t i) : data(i) {}
    LuaValue(double d) : data(d) {}
    LuaValue(const char* text) : data(std::string(text)) {}
    LuaValue(std::string_view text) : data(std::string(text)) {}
    LuaValue(std::string text) : data(std::move(text)) {}

    bool IsNil() const { return std::holds_alternative<std::monostate>(data); }
    bool IsBool() const { return std::holds_alternative<bool>(data); }
    bool IsInteger() const { return std::holds_alternative<std::int64_t>(data); }
    bool IsNumber() const { return IsInteger() || std::holds_alternative<double>(data); }
    bool IsText() const { return std::holds_alternative<std::string>(data); }

    bool AsBool(bool fallback = false) const {
        const bool* b = std::get_if<bool>(&data);
        return b ? *b : fallback;
    }
    double AsNumber(double fallback = 0) const {
        if (const auto* i = std::get_if<std::int64_t>(&data)) return static_cast<double>(*i);
        if (const auto* d = std::get_if<double>(&data)) return *d;
        return fallback;
    }
    std::string AsText(std::string_view fallback = {}) const {
        const std::string* s = std::get_if<std::string>(&data);
        return s ? *s : std::string(fallback);
    }

    // Exact equality: the integer 1 and the float 1.0 differ, as do two NaNs.
    friend bool operator==(const LuaValue&, const LuaValue&) = default;
};

} // namespace gloam::talkwork
