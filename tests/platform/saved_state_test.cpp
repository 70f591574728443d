/*
 * Exercises the saved-state store, mostly against real SQLite files: values and kinds, changes
 * held until a flush, recovery after kills and failed writes, and refusal of files it must not
 * alter. Tests change a store through its setters, flush or destroy it, then reopen the same path
 * to see what reached the disk. A second SQLite connection, a forked child or raw byte edits play
 * the outside world. Log captures count how often a problem is reported. The last, parameterised
 * part runs a table of bad files through one test, which compares the folder before and after the
 * refused open.
 */
#include "platform/saved_state.hpp"

#include "platform/log.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <thread>

namespace fs = std::filesystem;
using hs::SavedState;

namespace {

// Declared ahead of the stores that use the folder: locals are destroyed in reverse order, so a
// store closes its file before the folder goes.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp replaces the X's in place, so the pattern has to be a writable string, and it
        // names the real folder only after the call.
        std::string pattern = (fs::temp_directory_path() / "hs-saved-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        // A test may leave an entry without permissions, as the unreadable file does. Owner rights
        // are put back first so that the tree can be walked and removed.
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
        for (const auto& entry : fs::recursive_directory_iterator(path, ec))
            fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(path, ec);
    }
};

std::unique_ptr<SavedState> openStore(const fs::path& file) {
    // A failed open is recorded as a non-fatal failure that shows the store's own message, and the
    // null pointer still goes back to the caller.
    std::string error;
    auto store = SavedState::open(file, error);
    EXPECT_TRUE(store) << error;
    return store;
}

// Runs SQL on the file through a connection of its own, as another program would.
std::string sql(const fs::path& file, const std::string& statements) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    // The callback runs once per result row and overwrites this each time, so the caller gets the
    // first column of the last row. Statements without rows give an empty string.
    std::string last;
    char* message = nullptr;
    const int rc = sqlite3_exec(
        db, statements.c_str(),
        [](void* out, int, char** values, char**) {
            *static_cast<std::string*>(out) = values[0] ? values[0] : "";
            // A non-zero return would make sqlite3_exec stop with an error.
            return 0;
        },
        &last, &message);
    EXPECT_EQ(rc, SQLITE_OK) << (message ? message : "") << " in: " << statements;
    // The message was allocated by SQLite and must be freed by it; null, when nothing failed, is
    // accepted.
    sqlite3_free(message);
    sqlite3_close(db);
    return last;
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void writeBytes(const fs::path& file, std::string_view bytes) {
    // Opening truncates, so the bytes replace the whole content and an empty view leaves a
    // zero-length file. The temporary stream closes at the end of the statement, so a later reader
    // sees everything.
    std::ofstream(file, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

// Every entry below `dir` with its size and bytes, to prove nothing was touched or created.
std::map<std::string, std::string> snapshot(const fs::path& dir) {
    // Keyed by relative path and sorted, so two snapshots compare equal whatever order the
    // directory is walked in.
    std::map<std::string, std::string> result;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        // Folders and files that can't be read are stood for by their type number, so a file
        // without permissions can still be compared.
        result[name] = entry.is_regular_file() && access(entry.path().c_str(), R_OK) == 0
                           ? readBytes(entry.path())
                           : "<" + std::to_string(int(entry.status().type())) + ">";
    }
    return result;
}

std::size_t countLines(const hs::log::Capture& capture, std::string_view fragment) {
    std::size_t n = 0;
    // Adds 0 or 1 per line: a line that holds the fragment twice counts once.
    for (const auto& line : capture.lines()) n += line.find(fragment) != std::string::npos;
    return n;
}

}  // namespace

TEST(SavedState, AbsentKeysReadAsNothingAndStoredZerosAreKept) {
    auto store = SavedState::inMemory();
    EXPECT_EQ(store->getInt("coins"), 0);
    EXPECT_EQ(store->getString("name"), "");
    EXPECT_FALSE(store->hasKey("coins"));
    // Reading absent keys must neither create them nor give the next flush something to write.
    EXPECT_FALSE(store->dirty());

    // Zero and the empty string equal what an absent key reads as, so only hasKey can tell them
    // apart. Storing them must still count as a change.
    store->setInt("coins", 0);
    store->setString("name", "");
    store->setInt("Level", 3);
    EXPECT_TRUE(store->hasKey("coins"));
    EXPECT_TRUE(store->hasKey("name"));
    EXPECT_FALSE(store->hasKey("level")) << "keys are case-sensitive";
    EXPECT_EQ(store->getInt("level"), 0);
    EXPECT_EQ(store->getInt("Level"), 3);
    EXPECT_TRUE(store->dirty());
    EXPECT_TRUE(store->flush());
    EXPECT_FALSE(store->dirty());

    store->setInt("Level", 3);  // unchanged: nothing to write next frame
    store->setString("name", "");
    EXPECT_FALSE(store->dirty());
}

TEST(SavedState, KindMismatchLogsOncePerKeyAndActsAsAbsent) {
    struct Case {
        const char* name;
        const char* key;
        std::function<void(SavedState&)> misuse;  // run twice; must log once
        std::function<void(const SavedState&)> expect;
    };
    // A read of the wrong kind returns the default and leaves the stored value alone; a write of
    // the wrong kind replaces it. Both are logged.
    const Case cases[] = {
        {"int read as string", "coins", [](SavedState& s) { EXPECT_EQ(s.getString("coins"), ""); },
         [](const SavedState& s) { EXPECT_EQ(s.getInt("coins"), 5); }},
        {"string read as int", "name", [](SavedState& s) { EXPECT_EQ(s.getInt("name"), 0); },
         [](const SavedState& s) { EXPECT_EQ(s.getString("name"), "Ann"); }},
        {"int replaced by string", "coins",
         [](SavedState& s) {
             // Each run changes the kind twice, to string and back. Two runs make four mismatches
             // on the key, and one line is still expected.
             s.setString("coins", "five");
             s.setInt("coins", 5);
         },
         [](const SavedState& s) { EXPECT_EQ(std::get<int>(s.entries().at("coins")), 5); }},
        {"string replaced by int", "name", [](SavedState& s) { s.setInt("name", 7); },
         [](const SavedState& s) { EXPECT_EQ(std::get<int>(s.entries().at("name")), 7); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hs::log::Capture capture;
        auto store = SavedState::inMemory();
        store->setInt("coins", 5);
        store->setString("name", "Ann");
        c.misuse(*store);
        c.misuse(*store);
        c.expect(*store);
        // The first count ties the line to the key; the second rules out further errors about
        // anything else.
        EXPECT_EQ(countLines(capture, std::string("\"") + c.key + "\""), 1u);
        EXPECT_EQ(countLines(capture, "error: "), 1u);
    }
}

TEST(SavedState, ValuesSurviveReopenIncludingKindChanges) {
    TempDir dir;
    const fs::path file = dir.path / "profiles" / "player one" / "saved.db";  // folders absent
    // Values at the edges: both int limits, zero, text beyond ASCII, an empty string, a long one,
    // and two keys that differ only in case. The map is compared with entries() as a whole, so a
    // surplus key fails too.
    std::map<std::string, SavedState::Value, std::less<>> expected = {
        {"stats.min", INT_MIN},
        {"stats.max", INT_MAX},
        {"stats.zero", 0},
        {"player.name", std::string("Zoë 🦊 かくれんぼ")},
        {"player.motto", std::string()},
        {"player.notes", std::string(20000, 'x')},
        {"options.flip", std::string("was an int")},
        {"Case", 1},
        {"case", 2},
    };
    {
        auto store = openStore(file);
        ASSERT_TRUE(store);
        store->setInt("options.flip", 1);  // kind changes before the first flush
        for (const auto& [key, value] : expected) {
            if (const int* number = std::get_if<int>(&value))
                store->setInt(key, *number);
            else
                store->setString(key, std::get<std::string>(value));
        }
        ASSERT_TRUE(store->flush());
    }
    // SQLite records WAL mode in the database file itself, so a separate connection sees it after
    // the store has closed.
    EXPECT_EQ(sql(file, "PRAGMA journal_mode"), "wal");
    {
        auto store = openStore(file);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->entries(), expected);
        // Rewrites of stored rows, with a kind change, and no explicit flush: closing must save.
        store->setInt("options.flip", -9);
        store->setString("stats.zero", "now text");
        store->setInt("stats.max", 41);
        store->setString("added.later", "ünïcode");
    }
    // Three of the nine entries are overwritten and one is added, so ten must come back.
    expected["options.flip"] = -9;
    expected["stats.zero"] = std::string("now text");
    expected["stats.max"] = 41;
    expected["added.later"] = std::string("ünïcode");
    auto store = openStore(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->entries(), expected);
}

TEST(SavedState, StartsFreshOnAbsentOrEmptyFile) {
    // The last case creates and drops a table because SQLite writes nothing for a database that is
    // merely opened; this way the file has a valid header but no tables.
    const std::pair<const char*, std::function<void(const fs::path&)>> cases[] = {
        {"absent", [](const fs::path&) {}},
        {"zero bytes", [](const fs::path& f) { writeBytes(f, ""); }},
        {"empty sqlite database",
         [](const fs::path& f) { sql(f, "CREATE TABLE t(x); DROP TABLE t;"); }},
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE(name);
        TempDir dir;
        const fs::path file = dir.path / "saved.db";
        make(file);
        {
            auto store = openStore(file);
            ASSERT_TRUE(store);
            EXPECT_TRUE(store->entries().empty());
            // There is no flush here: the destructor saves, and the second open shows that the
            // file became a usable store.
            store->setInt("coins", 12);
        }
        auto store = openStore(file);
        ASSERT_TRUE(store);
        EXPECT_EQ(store->getInt("coins"), 12);
    }
}

TEST(SavedState, FailedFlushCommitsNothingKeepsChangesAndRetries) {
    TempDir dir;
    const fs::path file = dir.path / "saved.db";
    auto store = openStore(file);
    ASSERT_TRUE(store);
    // Another connection makes the last row of the frame fail, as a full disk would mid-write.
    sql(file,
        "CREATE TRIGGER refuse BEFORE INSERT ON saved_state WHEN NEW.key = 'zz' "
        "BEGIN SELECT RAISE(ABORT, 'disk says no'); END");
    hs::log::Capture capture;
    // The trigger lets aa through and refuses zz, so the count of 0 below shows that aa was not
    // committed without it.
    store->setInt("aa", 1);
    store->setString("zz", "last");
    EXPECT_FALSE(store->flush());
    // Failing again proves that the first failure did not drop the changes; a store with nothing
    // left to write would report success.
    EXPECT_FALSE(store->flush());
    EXPECT_TRUE(store->dirty());
    EXPECT_EQ(sql(file, "SELECT count(*) FROM saved_state"), "0") << "one transaction per flush";
    EXPECT_EQ(countLines(capture, "disk says no"), 1u) << "reported once, not every frame";
    EXPECT_TRUE(capture.contains(file.string()));

    // Dropping the trigger needs SQLite's write lock, so this would also fail if the failed flush
    // had left its transaction open.
    sql(file, "DROP TRIGGER refuse");
    EXPECT_TRUE(store->flush());
    EXPECT_FALSE(store->dirty());
    store.reset();
    store = openStore(file);
    ASSERT_TRUE(store);
    EXPECT_EQ(store->getInt("aa"), 1);
    EXPECT_EQ(store->getString("zz"), "last");
}

TEST(SavedState, FlushedFrameSurvivesKill) {
    TempDir dir;
    const fs::path file = dir.path / "saved.db";
    {
        auto store = openStore(file);
        ASSERT_TRUE(store);
        store->setString("earlier", "progress");
    }
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    // The parent has closed its store by now: an SQLite connection must not be carried across a
    // fork.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        close(ready[0]);
        std::string error;
        auto store = SavedState::open(file, error);
        // _exit skips destructors and the parent's exit handlers. The codes tell the stages apart:
        // 2 for open, 3 for flush, 4 for the pipe.
        if (!store) _exit(2);
        for (int i = 0; i < 10; ++i) store->setInt("frame.key" + std::to_string(i), 100 + i);
        if (!store->flush()) _exit(3);
        const char done = 'y';
        if (write(ready[1], &done, 1) != 1) _exit(4);
        // Waits with the store still open, since leaving normally could close it and fold the log
        // into the main file.
        for (;;) pause();
    }
    // With the parent's write end closed, the read returns 0 if the child dies early; otherwise it
    // would block for good.
    close(ready[1]);
    char done = 0;
    const ssize_t got = read(ready[0], &done, 1);
    close(ready[0]);
    // Harmless if the child has already exited: its pid stays reserved until waitpid collects it.
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(got, 1) << "child could not open or flush; exit status " << WEXITSTATUS(status);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // Checked before the next connection opens, because closing that one can fold the log into the
    // main file and delete it.
    EXPECT_TRUE(fs::exists(file.string() + "-wal")) << "the frame should still be in the log";

    EXPECT_EQ(sql(file, "PRAGMA integrity_check"), "ok");
    auto store = openStore(file);
    ASSERT_TRUE(store);
    // The one earlier key plus the ten of the killed child's frame.
    EXPECT_EQ(store->entries().size(), 11u);
    EXPECT_EQ(store->getString("earlier"), "progress");
    for (int i = 0; i < 10; ++i) EXPECT_EQ(store->getInt("frame.key" + std::to_string(i)), 100 + i);
}

// A child does nothing but first starts, one fresh folder after another, and is killed at a
// random moment; each kill lands inside a creation. Whatever it leaves must open.
TEST(SavedState, AKillDuringTheFirstStartNeverLeavesAStoreThatCannotBeOpened) {
    TempDir dir;
    std::mt19937 rng(42);
    int hits = 0, kills = 0;
    const auto start = std::chrono::steady_clock::now();
    // Stops at five hits, 300 kills or 40 seconds, whichever comes first.
    while (hits < 5 && kills < 300 &&
           std::chrono::steady_clock::now() - start < std::chrono::seconds(40)) {
        const fs::path round = dir.path / std::to_string(kills++);
        fs::create_directories(round);
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            hs::log::setLevel("off");
            for (int i = 0;; ++i) {
                std::string error;
                // The returned store is a temporary, destroyed within this statement, so each pass
                // both opens and closes one. The loop ends only by a failed open or the kill,
                // which is why the parent insists on a signal.
                if (!SavedState::open(round / std::to_string(i) / "saved.db", error)) _exit(3);
            }
        }
        // Between 2 and just under 22 milliseconds: a draw of 123456 leaves 3456, so the wait is
        // 5456 microseconds. The seed fixes the delays, not where the kill lands.
        std::this_thread::sleep_for(std::chrono::microseconds(2000 + rng() % 20000));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status)) << "the child failed a first start: " << status;
        for (const auto& folder : fs::directory_iterator(round)) {
            std::size_t files = 0;
            // SQLite's side files normally vanish when the last connection closes, so anything
            // beside saved.db is taken as a sign of an interrupted start.
            for (const auto& f : fs::directory_iterator(folder.path()))
                files += f.path().filename() != "saved.db";
            hits += files > 0;  // the kill left the creation half done
            // Taken before the open below, which may itself clear side files away.
            const auto left = snapshot(folder.path());
            std::string error;
            EXPECT_TRUE(SavedState::open(folder.path() / "saved.db", error))
                << error << " (left: " << testing::PrintToString(left.size()) << " files)";
        }
    }
    // Too few hits would mean that the opens above had proved little, so that counts as a failure.
    EXPECT_GE(hits, 5) << "the kills never hit a creation in " << kills << " tries";
}

// What a writer killed mid-transaction in rollback mode leaves: pages in the file, and the
// journal that undoes them.
TEST(SavedState, AHotJournalLeftByAKilledWriterIsPlayedBack) {
    TempDir dir;
    const fs::path file = dir.path / "saved.db";
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        sqlite3* db = nullptr;
        sqlite3_open(file.c_str(), &db);
        // With a cache of one page, SQLite must spill changed pages into the file before any
        // commit, after journalling what is needed to undo them. The 5000 rows of 100 bytes are
        // about half a megabyte.
        sqlite3_exec(db,
                     "PRAGMA cache_size=1; BEGIN; CREATE TABLE t(x); "
                     "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 5000) "
                     "INSERT INTO t SELECT randomblob(100) FROM n",
                     nullptr, nullptr, nullptr);
        _exit(0);  // no commit, no rollback
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Both files must hold data, or there would be nothing to play back and the test would pass
    // without testing it.
    ASSERT_GT(fs::file_size(file.string() + "-journal"), 0u);
    ASSERT_GT(fs::file_size(file), 0u);

    // Playback undoes the creation of table t. Were it still there, the file would look like
    // another program's database, which the store refuses.
    auto store = openStore(file);
    ASSERT_TRUE(store);
    store->setInt("Coins", 10);
    EXPECT_TRUE(store->flush());
    store.reset();
    EXPECT_EQ(openStore(file)->getInt("Coins"), 10);
}

// A file-size limit fails writes as a full disk does (SIGXFSZ ignored, as the game does).
TEST(SavedState, WritesThatHitAFullDiskAreKeptAndRetriedUntilTheyLand) {
    TempDir dir;
    const fs::path file = dir.path / "saved.db";
    auto store = openStore(file);
    ASSERT_TRUE(store);
    // This first flush makes the log file whose size becomes the limit below.
    store->setInt("Coins", 1);
    ASSERT_TRUE(store->flush());

    // By default the signal kills the process; ignored, it lets the write fail with an error
    // instead.
    auto* previous = signal(SIGXFSZ, SIG_IGN);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit tight = saved;
    // The log may not grow past its present size, so appending to it fails. Only the soft limit is
    // lowered, which an ordinary process may raise again.
    tight.rlim_cur = static_cast<rlim_t>(fs::file_size(file.string() + "-wal"));
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    hs::log::Capture capture;
    store->setInt("GamesWon", 1);
    store->setString("PlayerName", std::string(20000, 'n'));
    // Results are kept and checked after the limit is lifted, as it applies to the whole process,
    // including any file the test framework writes.
    const bool written = store->flush();
    const bool retried = store->flush();
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, previous);

    EXPECT_FALSE(written);
    EXPECT_FALSE(retried);
    EXPECT_TRUE(store->dirty());
    EXPECT_FALSE(store->writeFailure().empty());
    EXPECT_TRUE(capture.contains("could not be written"));
    EXPECT_TRUE(store->flush()) << "room again: the kept changes land";
    EXPECT_TRUE(store->writeFailure().empty());
    store.reset();
    store = openStore(file);
    EXPECT_EQ(store->getInt("GamesWon"), 1);
    EXPECT_EQ(store->getString("PlayerName").size(), 20000u);
}

TEST(SavedState, CurrentFallsBackToMemoryStoreUntilOneIsInstalled) {
    // Clears whatever an earlier test may have installed.
    SavedState::setCurrent(nullptr);
    hs::log::Capture capture;
    SavedState& fallback = SavedState::current();
    fallback.setInt("coins", 3);
    // The same object must come back each time, or values set through one call would be lost to
    // the next. Three calls to current() precede the count, and one line is expected.
    EXPECT_EQ(&SavedState::current(), &fallback);
    EXPECT_EQ(SavedState::current().getInt("coins"), 3);
    EXPECT_EQ(countLines(capture, "no saved-state store"), 1u);

    auto store = SavedState::inMemory();
    SavedState::setCurrent(store.get());
    EXPECT_EQ(&SavedState::current(), store.get());
    store.reset();  // a destroyed store must not stay installed
    EXPECT_EQ(&SavedState::current(), &fallback);
}

namespace {

// One row of the refusal table: `make` puts the file at the given path and `says` is a fragment
// the error must contain. `name` becomes part of the test's name, so it must be unique and made of
// letters, digits and underscores.
struct BadFile {
    const char* name;
    std::function<void(const fs::path&)> make;
    const char* says;
    bool needsNonRoot = false;
};

// Our own file, then edited behind our back by `edit`.
std::function<void(const fs::path&)> ours(std::string edit) {
    // Captures the text by value, since the function runs long after this call has returned.
    return [edit](const fs::path& file) {
        {
            // The inner scope closes the store, which saves both values, before the edit runs on a
            // finished file.
            auto store = openStore(file);
            store->setInt("coins", 5);
            store->setString("name", "Ann");
        }
        sql(file, "PRAGMA ignore_check_constraints=1; " + edit);
    };
}

std::string randomBytes(std::size_t n) {
    // A fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(1234);
    std::string bytes(n, '\0');
    for (char& b : bytes) b = static_cast<char>(rng());
    return bytes;
}

// The rows go from files that are not databases, through databases of other programs, to our own
// format damaged in one place. The out-of-range int is 2 to the power 32, which a plain cut to 32
// bits would turn into a believable 0.
const BadFile kBadFiles[] = {
    {"garbage_text",
     [](const fs::path& f) { writeBytes(f, "these are not the saves you are looking for\n"); },
     "is not a database (file is not a database); move it away or restore a backup"},
    {"garbage_binary", [](const fs::path& f) { writeBytes(f, randomBytes(8192)); },
     "is not a database"},
    {"sqlite_magic_then_garbage",
     [](const fs::path& f) {
         // The explicit length keeps the zero byte that ends SQLite's header string; without it
         // the text would stop at 15 bytes. With the random part the file has 8192.
         writeBytes(f, std::string("SQLite format 3\0", 16) + randomBytes(8176));
     },
     "is not a database"},
    {"foreign_application_id",
     [](const fs::path& f) {
         // The decimal id is 0x46524f47, the form the message prints. The table bears our own
         // name, so the name alone must not get the file accepted.
         sql(f, "PRAGMA application_id=1179799367; CREATE TABLE saved_state(key, kind, value)");
     },
     "another program (application id 0x46524f47)"},
    {"foreign_tables", [](const fs::path& f) { sql(f, "CREATE TABLE scores(name, points)"); },
     "another program"},
    {"foreign_wal_database",
     [](const fs::path& f) {
         // SQLite may create side files next to a WAL database just by opening it, so this row
         // also checks that a refusal leaves none behind.
         sql(f, "PRAGMA journal_mode=WAL; CREATE TABLE scores(name); INSERT INTO scores VALUES(1)");
     },
     "another program"},
    {"directory", [](const fs::path& f) { fs::create_directory(f); }, "is a directory"},
    {"unreadable",
     [](const fs::path& f) {
         writeBytes(f, "");
         fs::permissions(f, fs::perms::none);
     },
     "Permission denied", true},
    {"unknown_kind", ours("UPDATE saved_state SET kind = 'float' WHERE key = 'coins'"),
     "is damaged (key \"coins\" has unknown kind \"float\")"},
    {"int_holding_text", ours("UPDATE saved_state SET value = 'abc' WHERE key = 'coins'"),
     "key \"coins\""},
    {"int_out_of_range", ours("UPDATE saved_state SET value = 4294967296 WHERE key = 'coins'"),
     "key \"coins\""},
    {"int_holding_real", ours("UPDATE saved_state SET value = 2.5 WHERE key = 'coins'"),
     "key \"coins\""},
    {"string_holding_number", ours("UPDATE saved_state SET value = 7 WHERE key = 'name'"),
     "key \"name\""},
    {"table_missing", ours("DROP TABLE saved_state"), "is damaged"},
    {"newer_format", ours("PRAGMA user_version = 99"), "newer version of the game"},
    {"broken_free_list",
     [](const fs::path& f) {
         // Dropping a filled table puts its pages on the free list. The checkpoint then moves
         // everything into the main file, since the byte edit below would miss pages still in the
         // log.
         ours(
             "CREATE TABLE filler(x); INSERT INTO filler SELECT randomblob(3000) FROM "
             "(WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 20) "
             "SELECT i FROM n); DROP TABLE filler; PRAGMA wal_checkpoint(TRUNCATE)")(f);
         std::string bytes = readBytes(f);
         // SQLite keeps the number of free pages as a big-endian 32-bit value at offset 36, so
         // this is its lowest byte: a count of 20 would read 27.
         bytes[36 + 3] = static_cast<char>(bytes[36 + 3] + 7);  // the free-page count is wrong
         writeBytes(f, bytes);
     },
     "is damaged (SQLite's check"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of BadFile.
// Failures then show the row's name instead of raw bytes.
void PrintTo(const BadFile& bad, std::ostream* out) {
    *out << bad.name;
}

class SavedStateBadFile : public testing::TestWithParam<BadFile> {};

}  // namespace

TEST_P(SavedStateBadFile, IsRefusedAndLeftUntouched) {
    const BadFile& bad = GetParam();
    if (bad.needsNonRoot && geteuid() == 0) GTEST_SKIP() << "root reads any file";
    TempDir dir;
    const fs::path file = dir.path / "saved.db";
    bad.make(file);
    // Taken after the bad file is made and before the open, so any difference at the end is the
    // store's doing.
    const auto before = snapshot(dir.path);

    std::string error;
    EXPECT_EQ(SavedState::open(file, error), nullptr);
    // The space after the path checks that the message goes on from the exact file name.
    EXPECT_NE(error.find("saved progress file " + file.string() + " "), std::string::npos) << error;
    EXPECT_NE(error.find(bad.says), std::string::npos) << error;
    EXPECT_NE(error.find(", then "), std::string::npos) << "says what to do: " << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Covers added and removed entries as well as changed bytes.
    EXPECT_EQ(snapshot(dir.path), before);
}

INSTANTIATE_TEST_SUITE_P(SavedState, SavedStateBadFile, testing::ValuesIn(kBadFiles),
                         [](const testing::TestParamInfo<BadFile>& p) {
                             return std::string(p.param.name);
                         });
