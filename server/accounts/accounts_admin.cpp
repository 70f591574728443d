#include "server/accounts/accounts_admin.hpp"

#include <filesystem>
#include <iostream>

#include "server/accounts/accounts_service.hpp"
#include "server/accounts/ban_time.hpp"
#include "server/accounts/new_account.hpp"
#include "server/core/private_files.hpp"
#include "server/web/web_stores.hpp"

namespace hs::server {

namespace {

// kFailed is for commands the store could not carry out: a storage error, an unknown name, a
// friendship already in the asked state. kBadInput is for input refused as given: an unusable
// password file, a rejected new account, an account befriending itself.
constexpr int kFailed = 1;
constexpr int kBadInput = 2;

// Hands the code back so that a handler can report and leave in one return statement.
int fail(const std::string& message, int code = kFailed) {
    std::cerr << "hideandseek-server: " << message << "\n";
    return code;
}

// Runs `body` on the data directory's stores; storage errors become messages.
template <typename Body>
int withStores(const ServerSettings& server, Body&& body) {
    try {
        std::string error;
        if (!makePrivateDirectory(server.dataDir, error)) return fail(error);
        WebStores stores(server.dataDir.string(), server.redis, 1);
        return body(stores);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

// The same on the account store alone.
template <typename Body>
int withStore(const ServerSettings& server, Body&& body) {
    return withStores(server, [&](WebStores& stores) { return body(stores.accounts()); });
}

// Signs the account out everywhere: its access tokens and its sign-in sessions' refresh
// tokens are revoked at once (ID tokens already issued run out within their lifetime).
std::int64_t endSessions(WebStores& stores, const std::string& accountId) {
    return stores.accounts().revokeAccessTokens(accountId) +
           stores.auth().revokeRefreshTokens(accountId);
}

std::string unknown(const std::string& name) {
    return "no account has the user name \"" + name + "\" (see admin list-users)";
}

}  // namespace

void AccountsAdmin::addTo(AdminCommands& admin) {
    auto passwordOption = [this](CLI::App* command) {
        command
            ->add_option("--password-file", passwordFile_,
                         "file whose first line is the password (keeps it out of the shell "
                         "history and the process list)")
            ->required();
    };
    CLI::App* add = admin.add("add-user", "make an account that signs in with NAME",
                              [this](const ServerSettings& s) { return addUser(s); });
    add->add_option("NAME", name_, "user name: 3 to 32 letters, digits, '.', '_' or '-'")
        ->required();
    passwordOption(add);
    add->add_option("--display-name", displayName_, "name the friends see (default: NAME)");

    CLI::App* password = admin.add("set-password",
                                   "give the account NAME a new password and sign it out "
                                   "everywhere",
                                   [this](const ServerSettings& s) { return setPassword(s); });
    password->add_option("NAME", name_, "user name")->required();
    passwordOption(password);

    for (bool make : {true, false}) {
        CLI::App* command =
            admin.add(make ? "friends" : "unfriend",
                      make ? "make NAME1 and NAME2 friends (both ways)"
                           : "end the friendship of NAME1 and NAME2",
                      [this, make](const ServerSettings& s) { return friends(s, make); });
        command->add_option("NAME1", name_, "user name")->required();
        command->add_option("NAME2", otherName_, "user name")->required();
    }
    CLI::App* revoke = admin.add("revoke-sessions",
                                 "sign the account NAME out everywhere: every access and refresh "
                                 "token it holds stops working",
                                 [this](const ServerSettings& s) { return revokeSessions(s); });
    revoke->add_option("NAME", name_, "user name")->required();
    CLI::App* remove = admin.add("delete-user",
                                 "delete the account NAME: its friendships, sign-in sessions and "
                                 "tokens go with it",
                                 [this](const ServerSettings& s) { return deleteUser(s); });
    remove->add_option("NAME", name_, "user name")->required();
    CLI::App* ban = admin.add("ban",
                              "keep the account NAME from signing in (and sign it out "
                              "everywhere); online play without an account stays open to all",
                              [this](const ServerSettings& s) { return banUser(s); });
    ban->add_option("NAME", name_, "user name")->required();
    ban->add_option("--until", until_,
                    "a UTC date such as 2027-02-01 or 2027-02-01T12:30:00Z (default: for good)");
    CLI::App* unban = admin.add("unban", "let the banned account NAME sign in again",
                                [this](const ServerSettings& s) { return unbanUser(s); });
    unban->add_option("NAME", name_, "user name")->required();
    admin.add("list-users", "print every account: id, user name, display name",
              [this](const ServerSettings& s) { return listUsers(s); });
}

int AccountsAdmin::addUser(const ServerSettings& server) const {
    std::string error;
    // Read before the store is opened, so a bad password file leaves the data directory untouched.
    auto password = readPasswordFile(passwordFile_, error);
    if (!password) return fail(error, kBadInput);
    return withStore(server, [&](AccountStore& store) {
        // Without --display-name the user name doubles as the display name. createAccount reuses
        // error for its reason when it returns nothing.
        auto account = createAccount(store, cost_, name_,
                                     displayName_.empty() ? name_ : displayName_, *password, error);
        if (!account) return fail(error, kBadInput);
        std::cout << account->id << "\t" << account->userName << "\t" << account->displayName
                  << "\n";
        return 0;
    });
}

int AccountsAdmin::setPassword(const ServerSettings& server) const {
    std::string error;
    auto password = readPasswordFile(passwordFile_, error);
    if (!password) return fail(error, kBadInput);
    return withStores(server, [&](WebStores& stores) {
        auto account = stores.accounts().byName(name_);
        if (!account) return fail(unknown(name_));
        stores.accounts().setPasswordHash(account->id, hashPassword(*password, cost_));
        std::int64_t ended = endSessions(stores, account->id);
        std::cout << "the password of " << account->userName << " is changed; " << ended
                  << " tokens revoked\n";
        return 0;
    });
}

int AccountsAdmin::revokeSessions(const ServerSettings& server) const {
    return withStores(server, [&](WebStores& stores) {
        auto account = stores.accounts().byName(name_);
        if (!account) return fail(unknown(name_));
        std::int64_t ended = endSessions(stores, account->id);
        std::cout << account->userName << " is signed out everywhere; " << ended
                  << " tokens revoked\n";
        return 0;
    });
}

int AccountsAdmin::deleteUser(const ServerSettings& server) const {
    return withStores(server, [&](WebStores& stores) {
        auto account = stores.accounts().byName(name_);
        if (!account) return fail(unknown(name_));
        stores.auth().forget(account->id);
        stores.accounts().remove(account->id);
        std::cout << "the account " << account->userName << " (" << account->id << ") is deleted\n";
        return 0;
    });
}

int AccountsAdmin::banUser(const ServerSettings& server) const {
    std::string error;
    std::int64_t until = AccountStore::kForever;
    if (!until_.empty()) {
        auto end = parseBanEnd(until_, error);
        if (!end) return fail("--until: " + error, kBadInput);
        if (*end <= AccountsService::now())
            return fail("--until " + until_ + " has passed already", kBadInput);
        until = *end;
    }
    return withStores(server, [&](WebStores& stores) {
        auto account = stores.accounts().byName(name_);
        if (!account) return fail(unknown(name_));
        stores.accounts().ban(account->id, until);
        std::int64_t ended = endSessions(stores, account->id);
        std::cout << account->userName << " is banned " << banEnd(until) << "; " << ended
                  << " tokens revoked\n";
        return 0;
    });
}

int AccountsAdmin::unbanUser(const ServerSettings& server) const {
    return withStore(server, [&](AccountStore& store) {
        auto account = store.byName(name_);
        if (!account) return fail(unknown(name_));
        if (!store.unban(account->id)) return fail(account->userName + " is not banned");
        std::cout << account->userName << " may sign in again\n";
        return 0;
    });
}

int AccountsAdmin::friends(const ServerSettings& server, bool make) const {
    return withStore(server, [&](AccountStore& store) {
        auto a = store.byName(name_);
        if (!a) return fail(unknown(name_));
        auto b = store.byName(otherName_);
        if (!b) return fail(unknown(otherName_));
        // Compares ids rather than the typed names, which also catches two spellings that lead to
        // the same account.
        if (a->id == b->id) return fail("an account cannot be its own friend", kBadInput);
        auto change = make ? store.befriend(a->id, b->id) : store.unfriend(a->id, b->id);
        std::string pair = a->userName + " and " + b->userName;
        // Asking for the state that already holds counts as a failure: running friends twice on
        // one pair gives 0, then 1.
        if (change == AccountStore::FriendChange::Unchanged)
            return fail(pair + (make ? " are already friends" : " are not friends"));
        std::cout << pair << (make ? " are friends\n" : " are no longer friends\n");
        return 0;
    });
}

int AccountsAdmin::listUsers(const ServerSettings& server) const {
    return withStore(server, [&](AccountStore& store) {
        // Same tab-separated columns as add-user prints, so one script can read both.
        for (const auto& account : store.all())
            std::cout << account.id << "\t" << account.userName << "\t" << account.displayName
                      << "\n";
        return 0;
    });
}

}  // namespace hs::server
