#include "server/web/backup_admin.hpp"

#include <iostream>

#include "server/auth/id_tokens.hpp"
#include "server/storage/backup.hpp"
#include "server/storage/data_dir_lock.hpp"

namespace hs::server {

namespace {

int fail(const std::string& message) {
    std::cerr << "hideandseek-server: " << message << "\n";
    return 1;
}

// Everything of a data directory a backup must bring back beside the database.
std::vector<std::string> extraFiles(const ServerSettings& server) {
    const std::filesystem::path secret = IdTokens::secretFile(server.dataDir.string());
    return {secret.filename().string()};
}

const char* kRedisNote =
    "on Redis storage the data lives in Redis: back up its dump (BGSAVE, then copy dump.rdb, "
    "or its append-only file) and, from the data directory every process shares, "
    "id-token-secret; nothing was written";

}  // namespace

void BackupAdmin::addTo(AdminCommands& admin) {
    CLI::App* backup = admin.add(
        "backup", "copy the database and the ID-token secret into FILE, also while the server runs",
        [this](const ServerSettings& s) { return this->backup(s); });
    backup->add_option("FILE", file_, "the backup to write (mode 0600; replaced whole)")
        ->required();
    CLI::App* restore =
        admin.add("restore", "put a backup made by admin backup into a stopped server's data dir",
                  [this](const ServerSettings& s) { return this->restore(s); });
    restore->add_option("FILE", file_, "a file written by admin backup")
        ->required()
        ->check(CLI::ExistingFile);
}

int BackupAdmin::backup(const ServerSettings& server) const {
    if (server.redis) return fail(kRedisNote);
    std::string error;
    if (!backupDataDir(server.dataDir, extraFiles(server), file_, error)) return fail(error);
    std::cout << "backed up " << server.dataDir.string() << " into " << file_ << "\n";
    return 0;
}

int BackupAdmin::restore(const ServerSettings& server) const {
    if (server.redis) return fail(kRedisNote);
    std::error_code ec;
    std::filesystem::create_directories(server.dataDir, ec);
    std::string error;
    // A running server would go on with what it has in memory and the old file open.
    auto lock = DataDirLock::take(server.dataDir, error);
    if (!lock) return fail(error + " (stop it before a restore)");
    if (!restoreDataDir(server.dataDir, file_, error)) return fail(error);
    std::cout << "restored " << file_ << " into " << server.dataDir.string() << "\n";
    return 0;
}

}  // namespace hs::server
