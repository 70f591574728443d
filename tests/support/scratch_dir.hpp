#pragma once
// A fresh directory per test and process, so parallel ctest runs never share files.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace hs::test {

inline std::string scratchDir(const std::string& tag) {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name =
        tag + "-" +
        (info ? std::string(info->test_suite_name()) + "." + info->name() : std::string("x")) +
        "-" + std::to_string(::getpid());
    auto dir = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir.string();
}

}  // namespace hs::test
