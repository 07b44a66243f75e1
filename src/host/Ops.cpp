// Interned message names and the operation tables.
#include "host/Ops.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace gloam {

namespace {
struct NameHash {
    using is_transparent = void;
    // Hashing a view, with the transparent tag above, lets a lookup by string_view go ahead
    // without building a std::string.
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
struct Interner {
    std::unordered_map<std::string, MessageId, NameHash, std::equal_to<>> ids;
    // The placeholder takes index 0, so real ids start at 1 and 0 can mark an empty slot in
    // OpTable.
    std::vector<std::string> names{""};
};
Interner& Names() {
    static Interner i;
    return i;
}
} // namespace

MessageId InternMessage(std::string_view name) {
    Interner& in = Names();
    auto it = in.ids.find(name);
    if (it != in.ids.end()) return it->second;
    // The id is the index the name is about to get, so it must be read before the append.
    const MessageId id = static_cast<MessageId>(in.names.size());
    in.names.emplace_back(name);
    in.ids.emplace(std::string(name), id);
    return id;
}

std::string_view MessageName(MessageId id) {
    Interner& in = Names();
    return id < in.names.size() ? std::string_view(in.names[id]) : std::string_view{};
}

OpTable::~OpTable() = default;

OpTable::OpTable(std::initializer_list<Op> ops, const OpTable* base) {
    if (base)
        for (const Op& op : base->ops_)
            ops_.push_back(op);
    for (const Op& op : ops) {
        // The search also covers entries added by this loop, so a name repeated in `ops` keeps its
        // last operation.
        auto it =
            std::find_if(ops_.begin(), ops_.end(), [&](const Op& o) { return o.name == op.name; });
        if (it != ops_.end())
            *it = op; // a derived class's operation replaces its base's of the same name
        else
            ops_.push_back(op);
    }
    // At least half the slots stay empty, which ends the probe in Find on a miss: 5 operations
    // need 10, so cap goes 4, 8, 16.
    size_t cap = 4;
    while (cap < ops_.size() * 2)
        cap *= 2;
    slots_.assign(ops_.empty() ? 0 : cap, Slot{});
    for (size_t i = 0; i < ops_.size(); ++i) {
        ops_[i].id = InternMessage(ops_[i].name);
        const size_t mask = slots_.size() - 1;
        for (size_t j = Hash(ops_[i].id) & mask;; j = (j + 1) & mask)
            if (slots_[j].id == 0 || slots_[j].id == ops_[i].id) {
                slots_[j] = {ops_[i].id, static_cast<uint32_t>(i)};
                break;
            }
    }
}

// An unknown name is interned too, and stays so, before the lookup answers null.
const Op* OpTable::Find(std::string_view name) const {
    return Find(InternMessage(name));
}

} // namespace gloam
