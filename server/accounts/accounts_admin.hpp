#pragma once
// The operator's account commands: admin add-user, set-password, revoke-sessions, friends,
// unfriend, delete-user, ban, unban and list-users, on the data directory's store (the server may
// be running meanwhile).
#include <string>

#include "server/accounts/credentials.hpp"
#include "server/core/admin_commands.hpp"

namespace hs::server {

class AccountsAdmin {
public:
    // `cost` is read when a command runs, after the settings are in.
    explicit AccountsAdmin(const PasswordCost& cost) : cost_(cost) {}

    void addTo(AdminCommands& admin);

private:
    int addUser(const ServerSettings& server) const;
    int setPassword(const ServerSettings& server) const;
    int revokeSessions(const ServerSettings& server) const;
    int friends(const ServerSettings& server, bool make) const;
    int listUsers(const ServerSettings& server) const;
    int deleteUser(const ServerSettings& server) const;
    int banUser(const ServerSettings& server) const;
    int unbanUser(const ServerSettings& server) const;

    const PasswordCost& cost_;
    std::string name_, otherName_, passwordFile_, displayName_, until_;
};

}  // namespace hs::server
