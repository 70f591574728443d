#pragma once
// Byte streams that one serialise function per message both writes and reads. Every field
// names its range; a writer refuses to put out a value outside it, and a reader refuses a
// packet that holds one, so a decoded message is always within its ranges.
//
// Layout: little-endian fixed-width integers, floats as their IEEE-754 bits, texts as a
// 16-bit byte count and the bytes, lists as a 16-bit count and the items.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

namespace hs::protocol {

class WriteStream {
public:
    static constexpr bool kReading = false;

    explicit WriteStream(std::vector<std::uint8_t>& out) : out_(out) {}

    template <typename T>
    bool integer(T& value, T min, T max) {
        if (value < min || value > max) return false;
        put(static_cast<std::uint64_t>(value), sizeof(T));
        return true;
    }
    bool boolean(bool& value) {
        out_.push_back(value ? 1 : 0);
        return true;
    }
    bool real(float& value, float min, float max) {
        if (!(value >= min && value <= max)) return false;  // also refuses NaN
        put(std::bit_cast<std::uint32_t>(value), 4);
        return true;
    }
    bool text(std::string& value, std::size_t maxBytes) {
        if (value.size() > maxBytes) return false;
        put(value.size(), 2);
// GCC 12 sees this copy, inlined into a message's encoder, write past an empty vector it
// imagines (a known false -Wstringop-overflow in libstdc++'s vector::insert).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
        out_.insert(out_.end(), value.begin(), value.end());
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
        return true;
    }
    // The count of a list; the caller then serialises each item.
    bool count(std::size_t& value, std::size_t max) {
        if (value > max) return false;
        put(value, 2);
        return true;
    }

private:
    void put(std::uint64_t value, std::size_t bytes) {
        for (std::size_t i = 0; i < bytes; ++i) out_.push_back(std::uint8_t(value >> (8 * i)));
    }
    std::vector<std::uint8_t>& out_;
};

class ReadStream {
public:
    static constexpr bool kReading = true;

    ReadStream(const std::uint8_t* data, std::size_t size) : at_(data), end_(data + size) {}

    template <typename T>
    bool integer(T& value, T min, T max) {
        std::uint64_t raw = 0;
        if (!take(raw, sizeof(T))) return false;
        T v;
        if constexpr (std::is_signed_v<T>)  // sign-extend from the field's width
            v = static_cast<T>(static_cast<std::make_unsigned_t<T>>(raw));
        else
            v = static_cast<T>(raw);
        if (v < min || v > max) return false;
        value = v;
        return true;
    }
    bool boolean(bool& value) {
        std::uint64_t raw = 0;
        if (!take(raw, 1) || raw > 1) return false;
        value = raw == 1;
        return true;
    }
    bool real(float& value, float min, float max) {
        std::uint64_t raw = 0;
        if (!take(raw, 4)) return false;
        float v = std::bit_cast<float>(static_cast<std::uint32_t>(raw));
        if (!(v >= min && v <= max)) return false;
        value = v;
        return true;
    }
    bool text(std::string& value, std::size_t maxBytes) {
        std::uint64_t size = 0;
        if (!take(size, 2) || size > maxBytes || size > remaining()) return false;
        value.assign(reinterpret_cast<const char*>(at_), size);
        at_ += size;
        return true;
    }
    bool count(std::size_t& value, std::size_t max) {
        std::uint64_t raw = 0;
        if (!take(raw, 2) || raw > max) return false;
        value = raw;
        return true;
    }
    std::size_t remaining() const { return static_cast<std::size_t>(end_ - at_); }

private:
    bool take(std::uint64_t& value, std::size_t bytes) {
        if (remaining() < bytes) return false;
        value = 0;
        for (std::size_t i = 0; i < bytes; ++i) value |= std::uint64_t(at_[i]) << (8 * i);
        at_ += bytes;
        return true;
    }
    const std::uint8_t* at_;
    const std::uint8_t* end_;
};

// A list of at most `max` items, each serialised by `item(stream, element)`.
template <typename Stream, typename T, typename Item>
bool serializeList(Stream& s, std::vector<T>& list, std::size_t max, Item item) {
    std::size_t n = list.size();
    if (!s.count(n, max)) return false;
    if constexpr (Stream::kReading) list.resize(n);
    for (T& element : list)
        if (!item(s, element)) return false;
    return true;
}

// Text keys and values, at most `max` pairs; a key that comes twice is malformed.
template <typename Stream>
bool serializeTextMap(Stream& s, std::map<std::string, std::string>& map, std::size_t max,
                      std::size_t maxKey, std::size_t maxValue) {
    std::size_t n = map.size();
    if (!s.count(n, max)) return false;
    if constexpr (Stream::kReading) {
        map.clear();
        for (std::size_t i = 0; i < n; ++i) {
            std::string key, value;
            if (!s.text(key, maxKey) || !s.text(value, maxValue)) return false;
            if (!map.emplace(std::move(key), std::move(value)).second) return false;
        }
    } else {
        for (auto& [key, value] : map) {
            std::string k = key;
            if (!s.text(k, maxKey) || !s.text(value, maxValue)) return false;
        }
    }
    return true;
}

}  // namespace hs::protocol
