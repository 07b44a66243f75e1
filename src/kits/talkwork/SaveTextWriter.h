// The save text's printed form of the saved tables: entries with sorted keys (numbers in
// numeric order, then texts in byte order), exact numbers and escaped texts, so equal states
// give equal texts and every text reads back as the value it was written from.
#pragma once

#include "kits/talkwork/LuaValue.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace gloam::talkwork {

// One saved table's entry; a record (isTable) holds its own entries.
using SavedKey = std::variant<std::int64_t, double, std::string>;

struct SavedEntry {
    SavedKey key;
    LuaValue value;
    bool isTable = false;
    std::vector<SavedEntry> children;
};

// Appends `entries` as Lua table-constructor entries, sorted in place: one a line at the
// top level, all on one line inside records.
void AppendEntries(std::string& out, std::vector<SavedEntry>& entries, bool onePerLine);

} // namespace gloam::talkwork
