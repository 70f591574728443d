#pragma once
// Bad data files for the loaders' refusal tables are made from a shipped file with one edit.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace hs::test {

inline std::string readText(const std::string& file) {
    std::ifstream in(file);
    return {std::istreambuf_iterator<char>(in), {}};
}

// `text` with its first `from` made `to`; a `from` that is not there fails the test.
inline std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

}  // namespace hs::test
