#pragma once
// The web services as one service of the server: the HTTP/WebSocket listener (--http-port,
// "http=HOST:PORT" on the listening line) with the leaderboard, version and ad services, and
// their admin commands: leaderboard-codes [--new], set-version PACKAGE VERSION, promo-stats
// and the account commands (add-user, set-password, friends, unfriend, list-users).
#include <memory>
#include <optional>

#include "server/accounts/accounts_admin.hpp"
#include "server/core/service.hpp"
#include "server/web/backup_admin.hpp"
#include "server/web/web_services.hpp"

namespace hs::server {

class HttpService final : public Service {
public:
    HttpService();
    ~HttpService() override;

    std::string_view name() const override { return "http"; }
    void addOptions(CLI::App& app) override;
    void addAdminCommands(AdminCommands& admin) override;
    bool configure(const toml::table& config, const ServerSettings& server,
                   std::string& error) override;
    bool reload(const toml::table& config, std::string& error) override;
    bool start() override;
    std::string endpoint() const override;
    void stop() override;

private:
    int leaderboardCodes(const ServerSettings& server) const;
    int setVersion(const ServerSettings& server) const;
    void warnIfNotNewer(VersionStore& store) const;
    int promoStats(const ServerSettings& server) const;
    int leaderboardRemove(const ServerSettings& server) const;

    Setting<int> portSetting_{8080};
    Setting<bool> allowDevCodes_{false};
    WebSettings settings_;
    std::string dataDir_;
    std::optional<RedisAddress> redis_;
    std::unique_ptr<WebServices> web_;
    AccountsAdmin accountsAdmin_{settings_.accounts.passwordCost};
    BackupAdmin backupAdmin_;
    // Admin command arguments.
    bool newCodes_ = false;
    std::string package_, version_, entryName_;
};

}  // namespace hs::server
