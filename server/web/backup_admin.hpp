#pragma once
// The operator's backup commands: admin backup FILE (while the server runs) and admin restore
// FILE (into the data directory of a stopped server), on SQLite storage. On Redis storage the
// data lives in Redis, and the commands say what to back up instead.
#include <string>

#include "server/core/admin_commands.hpp"

namespace hs::server {

class BackupAdmin {
public:
    void addTo(AdminCommands& admin);

private:
    int backup(const ServerSettings& server) const;
    int restore(const ServerSettings& server) const;

    std::string file_;
};

}  // namespace hs::server
