#include "platform/random.hpp"

namespace hs {

std::mt19937_64& Random::engine() {
    static std::mt19937_64 e{0x5eed5eedULL};
    return e;
}

void Random::seed(std::uint64_t s) {
    engine().seed(s);
}

// Own mappings instead of std distributions: their output differs between standard
// libraries, and a seed must replay the same match everywhere.
int Random::range(int min, int maxExclusive) {
    if (maxExclusive <= min) return min;
    auto span = static_cast<std::uint64_t>(static_cast<std::int64_t>(maxExclusive) - min);
    return static_cast<int>(min + static_cast<std::int64_t>(engine()() % span));
}

float Random::range(float min, float maxInclusive) {
    // 24 random bits over 2^24 - 1 steps reach both ends exactly.
    double unit = static_cast<double>(engine()() >> 40) / static_cast<double>((1u << 24) - 1);
    return static_cast<float>(min + (maxInclusive - min) * unit);
}

}  // namespace hs
