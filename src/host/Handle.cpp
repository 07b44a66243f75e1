// Handle slots and the missing-reference error.
#include "host/Handle.h"

namespace gloam {

// Hands out index-plus-generation ids over an array of slots and reuses the most recently freed
// slot first. Removal advances the slot's generation, so an id kept from before no longer matches,
// and removing the same id twice does nothing.
HandleTable::Id HandleTable::Add(void* target) {
    uint32_t index;
    if (!free_.empty()) {
        index = free_.back();
        free_.pop_back();
    } else {
        index = static_cast<uint32_t>(slots_.size());
        slots_.push_back({});
    }
    slots_[index].target = target;
    return {index, slots_[index].generation};
}

void HandleTable::Remove(Id id) {
    if (id.index >= slots_.size() || slots_[id.index].generation != id.generation) return;
    Slot& s = slots_[id.index];
    s.target = nullptr;
    // Wrapping past the largest value skips 0, which Get treats as absent.
    if (++s.generation == 0) s.generation = 1;
    free_.push_back(id.index);
}

std::string MissingText(const char* typeName, bool wasSet, const std::string& setting) {
    const std::string type(typeName);
    if (setting.empty())
        return wasSet ? "The object of type '" + type +
                            "' has been removed but you are still trying to use it."
                      : "A handle of type '" + type +
                            "' was never set but you are trying to use it; set it in the scene.";
    return wasSet
               ? "the " + type + " that " + setting + " named has been removed but it is still used"
               : setting + " is not set but it is used; set it to an object with a " + type;
}

void ThrowMissing(const char* typeName, bool wasSet) {
    throw MissingReference(MissingText(typeName, wasSet));
}

} // namespace gloam
