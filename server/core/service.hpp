#pragma once
// One service of the server (the relay, the HTTP services, ...). The server asks every service
// for its flags and admin commands, reads its settings, starts them in order, prints where
// they listen and, on SIGTERM, stops them in reverse order.
#include <string>
#include <string_view>

#include <toml++/toml.h>
#include <CLI/CLI.hpp>

#include "server/core/admin_commands.hpp"
#include "server/core/settings.hpp"

namespace hs::server {

class Service {
public:
    virtual ~Service() = default;

    // The tag of its log lines and its key in the listening line ("relay", "http").
    virtual std::string_view name() const = 0;

    // Flags of this service; given flags override the config file.
    virtual void addOptions(CLI::App& app) = 0;
    virtual void addAdminCommands(AdminCommands&) {}

    // Reads its table of the config file ([relay], [http]) and the flags; false: the problem is
    // in `error`, naming the setting.
    virtual bool configure(const toml::table& config, const ServerSettings& server,
                           std::string& error) = 0;

    // SIGHUP: takes what may change while serving from the settings file read again, all of
    // it or (false, `error` naming the setting) none of it.
    virtual bool reload(const toml::table&, std::string&) { return true; }

    // Binds and serves on its own threads; false when it cannot (logged).
    virtual bool start() = 0;
    // Where it listens once started, as HOST:PORT.
    virtual std::string endpoint() const = 0;
    // Finishes what is in flight, closes its connections and joins its threads.
    virtual void stop() = 0;
};

}  // namespace hs::server
