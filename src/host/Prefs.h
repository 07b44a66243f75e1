// The persistent preference store as components see it: string keys holding text,
// whole-number or float values. Missing keys read as an empty text or 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace gloam {

class Prefs {
public:
    enum class Kind { Missing, Text, Int, Float };

    virtual ~Prefs() = default;

    virtual bool HasKey(std::string_view key) const = 0;
    virtual Kind KindOf(std::string_view key) const = 0;
    virtual std::string GetString(std::string_view key) const = 0;
    // Bytes of a key's value as GetString would give them (0 when missing), without reading
    // the value where the store can tell: a caller checks a text's size before taking it.
    virtual std::size_t TextSize(std::string_view key) const { return GetString(key).size(); }
    virtual int64_t GetInt(std::string_view key) const = 0;
    virtual double GetFloat(std::string_view key) const = 0;
    virtual void SetString(std::string_view key, std::string_view value) = 0;
    virtual void SetInt(std::string_view key, int64_t value) = 0;
    virtual void SetFloat(std::string_view key, double value) = 0;
    virtual void DeleteKey(std::string_view key) = 0;
    virtual void DeleteAll() = 0;
    // Makes every write so far durable on disk (a checkpoint); the store also does this on
    // its own schedule and when it closes.
    virtual void Save() = 0;
    // Every key in key order, for listing and dumps.
    virtual std::vector<std::string> Keys() const = 0;
};

} // namespace gloam
