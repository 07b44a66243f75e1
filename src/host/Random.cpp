// The seeded random generator.
#include "host/Random.h"

#include <cmath>
#include <cstdint>
#include <glm/gtc/constants.hpp>
#include <optional>
#include <random>
#include <utility>

namespace gloam {

struct Random::Engine {
    std::mt19937_64 generator;
};

Random::Random(uint64_t seed) : engine_(std::make_unique<Engine>()) {
    Seed(seed);
}
Random::~Random() = default;
Random::Random(const Random& other) : engine_(std::make_unique<Engine>(*other.engine_)) {}
Random& Random::operator=(const Random& other) {
    *engine_ = *other.engine_;
    return *this;
}

void Random::Seed(uint64_t seed) {
    engine_->generator.seed(seed);
}

namespace {

// The draws are made here rather than by <random>'s distributions, whose algorithms each
// standard library chooses for itself: a seed plays the same game on every platform (the
// desktop and the web build). They are the algorithms of GCC's library, so desktop runs draw
// what they always drew.

// [0, range): Lemire's multiply-and-reject on the 64-bit generator.
uint64_t Below(std::mt19937_64& g, uint64_t range) {
    unsigned __int128 product = static_cast<unsigned __int128>(g()) * range;
    uint64_t low = static_cast<uint64_t>(product);
    if (low < range) {
        const uint64_t threshold = -range % range;
        while (low < threshold) {
            product = static_cast<unsigned __int128>(g()) * range;
            low = static_cast<uint64_t>(product);
        }
    }
    return static_cast<uint64_t>(product >> 64);
}

// [0, 1): one draw over 2^64.
template <class T> T Canonical(std::mt19937_64& g) {
    const T r = static_cast<T>(g()) / static_cast<T>(18446744073709551616.0);
    return r >= T(1) ? std::nextafter(T(1), T(0)) : r;
}

// Standard normal pairs by Marsaglia's polar method; the second of a pair waits in `saved`.
float Normal(std::mt19937_64& g, std::optional<float>& saved) {
    if (saved) return *std::exchange(saved, std::nullopt);
    float x, y, r2;
    do {
        x = 2.0f * Canonical<float>(g) - 1.0f;
        y = 2.0f * Canonical<float>(g) - 1.0f;
        r2 = x * x + y * y;
    } while (r2 > 1.0f || r2 == 0.0f);
    const float mult = std::sqrt(-2 * std::log(r2) / r2);
    saved = x * mult;
    return y * mult;
}

} // namespace

float Random::Value() {
    // 24 random bits over 2^24 - 1 steps: both 0 and 1 can come out.
    const uint64_t bits = engine_->generator() >> 40;
    return static_cast<float>(static_cast<double>(bits) / static_cast<double>((1u << 24) - 1));
}

float Random::Range(float lo, float hi) {
    return lo + (hi - lo) * Value();
}

int Random::Range(int lo, int hi) {
    if (hi <= lo) return lo;
    const uint64_t span = static_cast<uint64_t>(static_cast<int64_t>(hi) - lo);
    return static_cast<int>(lo + static_cast<int64_t>(Below(engine_->generator, span)));
}

Quat Random::Rotation() {
    // Shoemake: uniform over the unit quaternions.
    auto& g = engine_->generator;
    const double u1 = Canonical<double>(g);
    const double u2 = Canonical<double>(g);
    const double u3 = Canonical<double>(g);
    const double a = std::sqrt(1 - u1), b = std::sqrt(u1);
    const double t2 = 2 * glm::pi<double>() * u2, t3 = 2 * glm::pi<double>() * u3;
    return glm::normalize(
        Quat(static_cast<float>(b * std::cos(t3)), static_cast<float>(a * std::sin(t2)),
             static_cast<float>(a * std::cos(t2)), static_cast<float>(b * std::sin(t3))));
}

Vec3 Random::OnUnitSphere() {
    std::optional<float> saved;
    auto& g = engine_->generator;
    for (;;) {
        // Drawn z first, as desktop builds always drew them.
        const float z = Normal(g, saved);
        const float y = Normal(g, saved);
        const float x = Normal(g, saved);
        const Vec3 v(x, y, z);
        const float l = glm::length(v);
        if (l > 1e-6f) return v / l;
    }
}

Vec3 Random::InsideUnitSphere() {
    // The radius is drawn before the direction, as desktop builds always drew them.
    const float radius = std::cbrt(Canonical<float>(engine_->generator));
    return OnUnitSphere() * radius;
}

} // namespace gloam
