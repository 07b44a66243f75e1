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

void ThrowMissing(const char* typeName) {
    throw MissingReference(std::string("The object of type '") + typeName +
                           "' has been removed but you are still trying to use it.");
}

} // namespace gloam
