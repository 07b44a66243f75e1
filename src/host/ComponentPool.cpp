// Component memory: one pool per size (in steps of 16 bytes), each handing out slots from
// chunks of many, so the components of a class made one after another lie one after another.
// A freed slot goes back to its pool for the next component of that size. Components larger
// than the pools' range, and every component in an address-sanitized build (whose checks of
// freed memory a pool would hide), come from the general heap.
#include "host/Object.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <new>
#include <vector>

namespace gloam {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kPooled = false;
#else
constexpr bool kPooled = true;
#endif
#else
constexpr bool kPooled = true;
#endif

constexpr std::size_t kGrain = 16;
constexpr std::size_t kLargest = 1024; // bytes; larger components come from the heap
constexpr std::size_t kChunkBytes = 64 * 1024;

struct FreeSlot {
    FreeSlot* next;
};

struct Pool {
    FreeSlot* free = nullptr;
    char* next = nullptr; // the unused rest of the newest chunk
    char* end = nullptr;
};

struct Pools {
    std::mutex lock;
    std::array<Pool, kLargest / kGrain> bySize;
    std::vector<void*> chunks; // kept for the whole run: slots may be reused by any world
};

Pools& ThePools() {
    // Never destroyed: components of static worlds may be freed after static destruction.
    static Pools* pools = new Pools();
    return *pools;
}

std::size_t SlotBytes(std::size_t size) {
    return (size + kGrain - 1) / kGrain * kGrain;
}

} // namespace

void* Component::operator new(std::size_t size) {
    const std::size_t slot = SlotBytes(size);
    if (!kPooled || slot > kLargest) return ::operator new(size);
    Pools& pools = ThePools();
    std::lock_guard<std::mutex> hold(pools.lock);
    Pool& pool = pools.bySize[slot / kGrain - 1];
    if (FreeSlot* s = pool.free) {
        pool.free = s->next;
        return s;
    }
    if (pool.next == pool.end) {
        const std::size_t count = std::max<std::size_t>(8, kChunkBytes / slot);
        pools.chunks.push_back(nullptr); // room first, so a failed allocation leaks nothing
        char* chunk = static_cast<char*>(::operator new(count* slot));
        pools.chunks.back() = chunk;
        pool.next = chunk;
        pool.end = chunk + count * slot;
    }
    void* p = pool.next;
    pool.next += slot;
    return p;
}

void Component::operator delete(void* p, std::size_t size) noexcept {
    if (!p) return;
    const std::size_t slot = SlotBytes(size);
    if (!kPooled || slot > kLargest) {
        ::operator delete(p);
        return;
    }
    Pools& pools = ThePools();
    std::lock_guard<std::mutex> hold(pools.lock);
    Pool& pool = pools.bySize[slot / kGrain - 1];
    auto* s = static_cast<FreeSlot*>(p);
    s->next = pool.free;
    pool.free = s;
}

} // namespace gloam
