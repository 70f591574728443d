/*
 * Checks the lock on a data folder across real processes, since a second attempt inside one
 * process would not show what another copy of the program sees. Each test makes its own folder
 * with freshDir, then runs the competing or unprivileged attempt through inChild, which forks and
 * sends the result back as text over a pipe. The parent does the comparing, because a failed
 * expectation recorded in the child would be lost with it.
 */
#include "platform/data_dir_lock.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/log.hpp"
#include "platform/saved_state.hpp"

namespace fs = std::filesystem;
using hs::DataDirLock;

namespace {

// The process id in the name keeps parallel runs apart. Owner rights are added before removal so a
// leftover folder can be emptied, and the error code absorbs the usual case where there is none.
fs::path freshDir(const std::string& name) {
    fs::path dir = fs::temp_directory_path() / ("hs-lock-" + name + "-" + std::to_string(getpid()));
    std::error_code ec;
    fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir, ec);
    fs::create_directories(dir);
    fs::permissions(dir, fs::perms::all);  // others may enter: the unprivileged child below
    return dir;
}

// Runs `body` in a child process (as an unprivileged user when we are root, so permissions
// apply) and returns what it wrote to the pipe.
std::string inChild(const std::function<std::string()>& body) {
    int out[2];
    EXPECT_EQ(pipe(out), 0);
    const pid_t child = fork();
    if (child == 0) {
        close(out[0]);
        // The group has to change first: once the user id is dropped, the process may no longer
        // change its group.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(5);
        hs::log::setLevel("off");
        const std::string text = body();
        if (write(out[1], text.data(), text.size()) < 0) _exit(4);
        // _exit skips the exit handlers and stdio buffers inherited from the test runner, which
        // would otherwise run or print twice.
        _exit(0);
    }
    // The parent's copy of the write end must go, or the read loop never sees end of file.
    close(out[1]);
    std::string text;
    char buffer[512];
    // Draining the pipe before waitpid keeps a child with a long answer from blocking on a full
    // pipe while the parent waits for it.
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, n);
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    return text;
}

}  // namespace

TEST(DataDirLock, ASecondProcessIsToldWhichProcessHoldsTheFolder) {
    const fs::path dir = freshDir("held");
    DataDirLock::Outcome outcome;
    long holder = -1;
    std::string error;
    auto lock = DataDirLock::acquire(dir / "data", outcome, holder, error);
    ASSERT_TRUE(lock) << error;
    EXPECT_EQ(outcome, DataDirLock::Outcome::Held);

    const std::string seen = inChild([&] {
        DataDirLock::Outcome o;
        long h = 0;
        std::string e;
        auto second = DataDirLock::acquire(dir / "data", o, h, e);
        return std::string(second                             ? "held"
                           : o == DataDirLock::Outcome::InUse ? "in use"
                                                              : e) +
               " " + std::to_string(h);
    });
    // getpid() here is the parent's id, so the child must have learned the holder's number and not
    // reported its own.
    EXPECT_EQ(seen, "in use " + std::to_string(getpid()));

    lock.reset();  // released: the next copy gets it
    auto again = DataDirLock::acquire(dir / "data", outcome, holder, error);
    EXPECT_TRUE(again) << error;
    fs::remove_all(dir);
}

// Each way to find the folder closed says so, not some other reason.
TEST(DataDirLock, AnUnwritableFolderIsReportedAsPermissionDenied) {
    const fs::path dir = freshDir("closed");
    fs::create_directories(dir / "closed");
    fs::permissions(dir / "closed", fs::perms::owner_read | fs::perms::owner_exec |
                                        fs::perms::group_read | fs::perms::group_exec |
                                        fs::perms::others_read | fs::perms::others_exec);
    const std::string seen = inChild([&] {
        std::string report;
        DataDirLock::Outcome o;
        long h = 0;
        std::string e;
        // The first target exists but refuses new files; the second would have to be created
        // inside it.
        for (const fs::path& target : {dir / "closed", dir / "closed" / "sub"}) {
            e.clear();
            DataDirLock::acquire(target, o, h, e);
            report += "lock " + target.filename().string() + ": " + e + "\n";
        }
        hs::SavedState::open(dir / "closed" / "saved.db", e);
        return report + "store: " + e + "\n";
    });
    for (const char* line : {"lock closed: Permission denied", "lock sub: Permission denied",
                             "cannot be created (Permission denied)"})
        EXPECT_NE(seen.find(line), std::string::npos) << seen;
    EXPECT_EQ(seen.find("No such file"), std::string::npos) << seen;
    // Without write permission restored, a file inside the folder could not be deleted.
    fs::permissions(dir / "closed", fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir);
}
