#include "server/storage/backup.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fstream>
#include <memory>
#include <sstream>

#include "server/storage/storage.hpp"

namespace hs::server {

namespace {

constexpr const char* kFilesTable = "hs_backup_files";

struct Closer {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Connection = std::unique_ptr<sqlite3, Closer>;

Connection openFile(const std::filesystem::path& file, int flags, std::string& error) {
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
    Connection db(raw);
    if (rc != SQLITE_OK) {
        error = file.string() + ": " + (raw ? sqlite3_errmsg(raw) : "out of memory");
        return nullptr;
    }
    sqlite3_busy_timeout(raw, 5000);
    return db;
}

// Copies every page of `from` into `to` in one step.
bool copy(sqlite3* from, sqlite3* to, const std::filesystem::path& target, std::string& error) {
    sqlite3_backup* backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup) {
        error = target.string() + ": " + sqlite3_errmsg(to);
        return false;
    }
    const int rc = sqlite3_backup_step(backup, -1);
    sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE) {
        error = target.string() + ": " + sqlite3_errstr(rc);
        return false;
    }
    return true;
}

bool exec(sqlite3* db, const std::string& sql, const std::filesystem::path& file,
          std::string& error) {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) == SQLITE_OK) return true;
    error = file.string() + ": " + (message ? message : "cannot be written");
    sqlite3_free(message);
    return false;
}

std::string readWhole(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes `content` to `file` with mode 0600, through a temporary file renamed over it.
bool writeSecret(const std::filesystem::path& file, const std::string& content,
                 std::string& error) {
    const std::filesystem::path temp = file.string() + ".restoring";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    bool ok = fd >= 0 &&
              ::write(fd, content.data(), content.size()) == static_cast<ssize_t>(content.size()) &&
              ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        error = "cannot write " + file.string();
    }
    return ok;
}

// The files a backup holds, by name.
bool readExtras(sqlite3* db, std::vector<std::pair<std::string, std::string>>& out,
                std::string& error) {
    sqlite3_stmt* query = nullptr;
    const std::string sql = std::string("SELECT name, content FROM ") + kFilesTable;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) {
        error = "it is not a backup made by admin backup (" + std::string(sqlite3_errmsg(db)) + ")";
        return false;
    }
    while (sqlite3_step(query) == SQLITE_ROW) {
        const auto* name = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(query, 1));
        out.emplace_back(name ? name : "",
                         std::string(bytes ? bytes : "",
                                     static_cast<std::size_t>(sqlite3_column_bytes(query, 1))));
    }
    sqlite3_finalize(query);
    return true;
}

}  // namespace

bool backupDataDir(const std::filesystem::path& dir, const std::vector<std::string>& extras,
                   const std::filesystem::path& file, std::string& error) {
    const std::filesystem::path database = Storage::fileIn(dir.string());
    std::error_code ec;
    if (!std::filesystem::is_regular_file(database, ec)) {
        error = "there is no database to back up in " + dir.string();
        return false;
    }
    Connection from = openFile(database, SQLITE_OPEN_READONLY, error);
    if (!from) return false;
    const std::filesystem::path temp = file.string() + ".partial";
    std::filesystem::remove(temp, ec);
    // Password hashes and the token secret: only the owner may read the copy.
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + file.string() + ": " + std::strerror(errno);
        return false;
    }
    ::close(fd);
    bool ok = false;
    {
        Connection to = openFile(temp, SQLITE_OPEN_READWRITE, error);
        ok = to && copy(from.get(), to.get(), file, error) &&
             exec(to.get(),
                  std::string("CREATE TABLE ") + kFilesTable +
                      " (name TEXT PRIMARY KEY, content BLOB NOT NULL)",
                  file, error);
        for (const std::string& name : extras) {
            if (!ok || !std::filesystem::is_regular_file(dir / name, ec)) continue;
            sqlite3_stmt* insert = nullptr;
            const std::string content = readWhole(dir / name);
            const std::string sql =
                std::string("INSERT INTO ") + kFilesTable + " (name, content) VALUES (?, ?)";
            ok = sqlite3_prepare_v2(to.get(), sql.c_str(), -1, &insert, nullptr) == SQLITE_OK;
            if (ok) {
                sqlite3_bind_text(insert, 1, name.c_str(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_blob(insert, 2, content.data(), static_cast<int>(content.size()),
                                  SQLITE_TRANSIENT);
                ok = sqlite3_step(insert) == SQLITE_DONE;
            }
            sqlite3_finalize(insert);
            if (!ok) error = file.string() + ": " + sqlite3_errmsg(to.get());
        }
    }
    ok = ok && ::rename(temp.c_str(), file.c_str()) == 0;
    if (!ok) {
        std::filesystem::remove(temp, ec);
        if (error.empty()) error = "cannot write " + file.string();
    }
    return ok;
}

bool restoreDataDir(const std::filesystem::path& dir, const std::filesystem::path& file,
                    std::string& error) {
    Connection from = openFile(file, SQLITE_OPEN_READONLY, error);
    if (!from) return false;
    std::vector<std::pair<std::string, std::string>> extras;
    if (!readExtras(from.get(), extras, error)) {
        error = file.string() + ": " + error;
        return false;
    }
    const std::filesystem::path database = Storage::fileIn(dir.string());
    const std::filesystem::path temp = database.string() + ".restoring";
    std::error_code ec;
    std::filesystem::remove(temp, ec);
    {
        Connection to = openFile(temp, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, error);
        if (!to || !copy(from.get(), to.get(), temp, error) ||
            !exec(to.get(), std::string("DROP TABLE ") + kFilesTable, temp, error)) {
            std::filesystem::remove(temp, ec);
            return false;
        }
    }
    for (auto& [name, content] : extras)
        if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) {
            error = file.string() + ": holds a file named \"" + name + "\"";
            std::filesystem::remove(temp, ec);
            return false;
        }
    for (auto& [name, content] : extras)
        if (!writeSecret(dir / name, content, error)) {
            std::filesystem::remove(temp, ec);
            return false;
        }
    // The old log must not be replayed into the restored file.
    for (const char* suffix : {"-wal", "-shm"})
        std::filesystem::remove(database.string() + suffix, ec);
    if (::rename(temp.c_str(), database.c_str()) != 0) {
        error = "cannot replace " + database.string() + ": " + std::strerror(errno);
        std::filesystem::remove(temp, ec);
        return false;
    }
    ::chmod(database.c_str(), 0600);
    return true;
}

}  // namespace hs::server
