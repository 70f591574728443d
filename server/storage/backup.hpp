#pragma once
// A backup of a data directory on SQLite storage is one SQLite file: the database copied by
// SQLite's online backup (consistent while the server runs and writes), with the directory's
// other files that must come back with it (the ID-token secret) in a table of its own.
// A restore puts both back into the data directory of a stopped server.
#include <filesystem>
#include <string>
#include <vector>

namespace hs::server {

// Writes `file` (mode 0600, replaced whole or not at all) from the data directory `dir`; the
// `extras` are file names inside `dir` kept with it when they exist. False with `error` set.
bool backupDataDir(const std::filesystem::path& dir, const std::vector<std::string>& extras,
                   const std::filesystem::path& file, std::string& error);

// Replaces the database of `dir` with the backup `file` and writes back the files it holds.
// The caller holds the data directory's lock. False with `error` set, the directory untouched.
bool restoreDataDir(const std::filesystem::path& dir, const std::filesystem::path& file,
                    std::string& error);

}  // namespace hs::server
