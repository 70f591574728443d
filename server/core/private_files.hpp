#pragma once
// What the server keeps holds password and token hashes and its signing secret: its data
// directory and the files in it are the server user's alone (0700 and 0600), wherever the
// server starts, not only under a unit that sets a umask. Looser modes are tightened.
#include <filesystem>
#include <string>

namespace hs::server {

// Creates the directory (and its parents) when missing and makes it 0700; false with `error`.
bool makePrivateDirectory(const std::filesystem::path& dir, std::string& error);

// Creates the file empty when missing and makes it 0600, so that what is created beside it
// after its mode (SQLite's WAL and shared-memory files) is private too; false with `error`.
bool makePrivateFile(const std::filesystem::path& file, std::string& error);

}  // namespace hs::server
