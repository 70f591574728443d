// The main of every test program. Each run gets a temporary folder of its own as TMPDIR, which
// its tests and every process they start inherit, and removes it at the end: nothing a test
// puts in the temporary directory outlives the run, whether or not the test cleans up.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

int main(int argc, char** argv) {
    ::testing::InitGoogleMock(&argc, argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "hs-test-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) {
        std::perror(("cannot make a temporary folder like " + pattern).c_str());
        return 1;
    }
    // Open to other users as the temporary directory is: some tests run a child as one.
    std::filesystem::permissions(
        pattern, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
        std::filesystem::perm_options::add);
    ::setenv("TMPDIR", pattern.c_str(), 1);
    const int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return status;
}
