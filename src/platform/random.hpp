#pragma once
// The game's seeded random source (--seed N makes a run repeatable).
#include <cstdint>
#include <random>

namespace hs {

class Random {
public:
    static void seed(std::uint64_t seed);
    // Integer in [min, maxExclusive); min when the range is empty.
    static int range(int min, int maxExclusive);
    // Float in [min, maxInclusive].
    static float range(float min, float maxInclusive);
    // 64 random bits: a seed for a stream of its own (a recorded match reseeds with it).
    static std::uint64_t draw() { return engine()(); }
    // Float in [0, 1].
    static float value() { return range(0.0f, 1.0f); }

private:
    static std::mt19937_64& engine();
};

}  // namespace hs
