#include "server/core/server_app.hpp"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <iostream>
#include <map>
#include <optional>

#include <pthread.h>

#include "server/core/log.hpp"
#include "server/core/private_files.hpp"
#include "server/core/process_metrics.hpp"
#include "server/core/reach_hint.hpp"
#include "server/core/service_manager.hpp"
#include "server/services.hpp"
#include "server/storage/data_dir_lock.hpp"
#include "server/storage/storage.hpp"

namespace hs::server {

namespace {

constexpr int kBadInput = 2;

struct CommonFlags {
    std::string configFile;
    Setting<std::string> bind{"127.0.0.1"};
    Setting<std::string> dataDir{""};
    Setting<std::string> logLevel{"info"};
    Setting<std::string> storage{"sqlite"};
    std::vector<std::string> only;  // the services to run; empty: all
};

void addCommonOptions(CLI::App& app, CommonFlags& flags) {
    app.add_option("--config", flags.configFile, "read settings from this TOML file")
        ->check(CLI::ExistingFile);
    app.add_option("--bind", flags.bind.flag,
                   "address every service listens on (default 127.0.0.1; [server] bind)");
    app.add_option("--data-dir", flags.dataDir.flag,
                   "where the server keeps its data ([server] data_dir; default "
                   "$XDG_DATA_HOME/hideandseek-server)");
    app.add_option("--log-level", flags.logLevel.flag,
                   "debug, info, warn, error or off ([server] log_level; default info)");
    app.add_option("--storage", flags.storage.flag,
                   "sqlite (one file in the data directory) or redis://HOST:PORT, shared by "
                   "several server processes ([server] storage; default sqlite)");
    app.add_option("--services", flags.only,
                   "run only these services (relay, http), as one process of a cluster; "
                   "default all")
        ->delimiter(',')
        ->check(CLI::IsMember({"relay", "http"}));
}

// No file gives an empty table, so settings come from flags and defaults; nullopt means the file
// did not parse and the message is already printed.
std::optional<toml::table> readConfig(const std::string& file) {
    if (file.empty()) return toml::table{};
    try {
        return toml::parse_file(file);
    } catch (const toml::parse_error& e) {
        std::cerr << "hideandseek-server: " << file << ": " << e.description() << " (line "
                  << e.source().begin.line << ")\n";
        return std::nullopt;
    }
}

std::optional<ServerSettings> readServerSettings(const toml::table& config, CommonFlags& flags,
                                                 std::string& error) {
    const toml::table* table = config["server"].as_table();
    if (!flags.bind.read(table, "server", "bind", error) ||
        !flags.dataDir.read(table, "server", "data_dir", error) ||
        !flags.logLevel.read(table, "server", "log_level", error) ||
        !flags.storage.read(table, "server", "storage", error))
        return std::nullopt;
    ServerSettings settings;
    settings.bind = flags.bind.value;
    settings.dataDir =
        flags.dataDir.value.empty() ? defaultDataDir() : std::filesystem::path(flags.dataDir.value);
    settings.logLevel = flags.logLevel.value;
    if (flags.storage.value != "sqlite") {
        settings.redis = RedisAddress::parse(flags.storage.value, error);
        if (!settings.redis) return std::nullopt;
    }
    if (!setLogLevel(settings.logLevel)) {
        error = "log level \"" + settings.logLevel + "\": use debug, info, warn, error or off";
        return std::nullopt;
    }
    return settings;
}

// The web services on SQLite storage keep the data directory to themselves, and refuse one
// they could not write to at the first request rather than at start.
bool claimDataDir(const std::vector<std::unique_ptr<Service>>& services,
                  const ServerSettings& settings, std::unique_ptr<DataDirLock>& lock,
                  std::string& error) {
    const bool sqlite = !settings.redis && std::any_of(services.begin(), services.end(),
                                                       [](const std::unique_ptr<Service>& s) {
                                                           return s->name() == "http";
                                                       });
    if (!sqlite) return true;
    error = unwritable(settings.dataDir, Storage::fileIn(settings.dataDir.string()));
    if (error.empty()) lock = DataDirLock::take(settings.dataDir, error);
    return lock != nullptr;
}

// Starts every service, says where they listen and waits for SIGTERM or SIGINT.
int serve(std::vector<std::unique_ptr<Service>>& services, const ServerSettings& settings,
          const sigset_t& stopSignals, const std::function<void()>& reload) {
    auto log = serviceLog("server");
    std::string error;
    if (!makePrivateDirectory(settings.dataDir, error)) {
        log->error("{}", error);
        return 1;
    }
    std::unique_ptr<DataDirLock> lock;
    if (!claimDataDir(services, settings, lock, error)) {
        log->error("{}", error);
        return 1;
    }
    std::size_t started = 0;
    std::string line = "listening";
    std::map<std::string, std::string, std::less<>> endpoints;
    for (; started < services.size(); ++started) {
        Service& s = *services[started];
        if (!s.start()) break;
        line += " " + std::string(s.name()) + "=" + s.endpoint();
        endpoints[std::string(s.name())] = s.endpoint();
    }
    int code = 0;
    if (started == services.size()) {
        std::cout << line << std::endl;
        log->info("{} (data {})", line, settings.dataDir.string());
        for (const std::string& hint :
             reachHints(settings.bind, endpoints["relay"], endpoints["http"])) {
            std::cout << hint << std::endl;
            log->info("{}", hint);
        }
        if (!notifyServiceManager("READY=1\nSTATUS=" + line))
            log->error("cannot tell the service manager (NOTIFY_SOCKET) that the server is ready");
        int signal = 0;
        // SIGHUP reloads what can change while serving; any other signal stops.
        while (sigwait(&stopSignals, &signal) == 0 && signal == SIGHUP) reload();
        log->info("signal {}: draining", signal);
        notifyServiceManager("STOPPING=1");
    } else {
        code = 1;
    }
    while (started > 0) services[--started]->stop();
    log->info("stopped");
    return code;
}

}  // namespace

int runServer(int argc, char** argv) {
    // Services start their threads after this, so the signals reach only sigwait below.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    CLI::App app{"hideandseek-server: the Hide & Seek online back end (room relay and services)",
                 "hideandseek-server"};
    app.set_version_flag("--version", "hideandseek-server " HS_VERSION);
    CommonFlags flags;
    addCommonOptions(app, flags);
    bool listSettings = false;
    app.add_flag("--list-settings", listSettings,
                 "print every setting the config file may hold with its type, default and "
                 "range");
    auto services = makeServices();
    for (auto& s : services) s->addOptions(app);

    CLI::App* adminGroup =
        app.add_subcommand("admin", "operator commands on the data directory (no services run)");
    adminGroup->fallthrough();
    AdminCommands admin(*adminGroup);
    for (auto& s : services) s->addAdminCommands(admin);
    if (admin.any()) adminGroup->require_subcommand(1);

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : kBadInput;
    }

    std::optional<toml::table> config = readConfig(flags.configFile);
    if (!config) return kBadInput;
    std::string error;
    std::optional<ServerSettings> settings = readServerSettings(*config, flags, error);
    for (auto& s : services)
        if (settings && !s->configure(*config, *settings, error)) settings.reset();
    if (settings) {
        if (std::string unknown = KnownSettings::unknownIn(*config); !unknown.empty()) {
            error = flags.configFile + ": " + unknown;
            settings.reset();
        }
    }
    if (!settings) {
        std::cerr << "hideandseek-server: " << error << "\n";
        return kBadInput;
    }
    if (listSettings) {
        std::cout << KnownSettings::list();
        return 0;
    }
    if (adminGroup->parsed()) {
        const AdminCommands::Action* action = admin.chosen();
        if (!action) {
            std::cout << adminGroup->help();
            return 0;
        }
        return (*action)(*settings);
    }
    // The http service serves the metrics itself; without it they get a port of their own.
    const bool http = flags.only.empty() ||
                      std::find(flags.only.begin(), flags.only.end(), "http") != flags.only.end();
    std::erase_if(services, [&](const std::unique_ptr<Service>& s) {
        if (s->name() == "metrics") return http;
        return !flags.only.empty() &&
               std::find(flags.only.begin(), flags.only.end(), s->name()) == flags.only.end();
    });
    // The log level, the published versions and the ads come again from the settings file (a
    // --log-level flag still wins); a file that does not read changes nothing.
    auto reload = [&] {
        auto log = serviceLog("server");
        std::optional<toml::table> again = readConfig(flags.configFile);
        std::string problem = again ? KnownSettings::unknownIn(*again) : "it does not read";
        Setting<std::string> level = flags.logLevel;
        bool good = problem.empty() &&
                    level.read((*again)["server"].as_table(), "server", "log_level", problem);
        if (good && !validLogLevel(level.value))
            problem = "log level \"" + level.value + "\": use debug, info, warn, error or off";
        for (auto& s : services)
            if (problem.empty() && !s->reload(*again, problem)) break;
        if (!problem.empty())
            return log->error("SIGHUP: {} not reloaded ({}); the settings in force stay",
                              flags.configFile, problem);
        setLogLevel(level.value);
        flags.logLevel = level;
        log->warn("SIGHUP: reloaded {}: log level {}, versions and ads", flags.configFile,
                  level.value);
    };
    addProcessMetrics(serverMetrics());
    return serve(services, *settings, stopSignals, reload);
}

}  // namespace hs::server
