#include "server/web/web_config.hpp"

#include <fmt/format.h>

#include "server/core/settings.hpp"

namespace hs::server {

namespace {

// Reads table.key into target when present; false with error set when it has the wrong type
// or lies outside [min, max].
template <typename T, typename Target>
bool read(const toml::table* table, const char* section, const char* key, Target& target,
          std::string& error, double min = 0, double max = 1e18) {
    std::string about = KnownSettings::describe(static_cast<T>(target));
    if constexpr (std::is_arithmetic_v<T> && !std::is_same_v<T, bool>)
        about += fmt::format(", {} to {}", static_cast<T>(min), static_cast<T>(max));
    KnownSettings::note(section, key, std::move(about));
    if (!table) return true;
    const toml::node* node = table->get(key);
    if (!node) return true;
    std::optional<T> value = node->value<T>();
    if (!value) {
        error = fmt::format("[{}] {}: wrong type", section, key);
        return false;
    }
    if constexpr (std::is_arithmetic_v<T>) {
        if (static_cast<double>(*value) < min || static_cast<double>(*value) > max) {
            error = fmt::format("[{}] {}: {} is not from {} to {}", section, key, *value, min, max);
            return false;
        }
    }
    target = static_cast<Target>(*value);
    return true;
}

bool readHttp(const toml::table* t, HttpSettings& s, std::string& e) {
    return read<std::int64_t>(t, "http", "threads", s.threads, e, 1, 256) &&
           read<std::int64_t>(t, "http", "max_header_bytes", s.maxHeaderBytes, e, 1024, 1 << 20) &&
           read<std::int64_t>(t, "http", "max_body_bytes", s.maxBodyBytes, e, 0, 64 << 20) &&
           read<std::int64_t>(t, "http", "max_segment_bytes", s.maxSegmentBytes, e, 16, 8192) &&
           read<double>(t, "http", "idle_timeout", s.idleTimeoutSeconds, e, 0.1, 3600) &&
           read<std::int64_t>(t, "http", "max_connections", s.maxConnections, e, 1, 1 << 20) &&
           read<std::int64_t>(t, "http", "max_connections_per_address", s.maxConnectionsPerAddress,
                              e, 1, 1 << 20) &&
           read<std::int64_t>(t, "http", "websocket_max_message_bytes", s.maxWebSocketMessageBytes,
                              e, 128, 64 << 20) &&
           read<std::int64_t>(t, "http", "websocket_max_queue", s.maxWebSocketQueue, e, 1,
                              1 << 20) &&
           read<std::int64_t>(t, "http", "websocket_max_queue_bytes", s.maxWebSocketQueueBytes, e,
                              64 * 1024, 1LL << 32) &&
           read<double>(t, "http", "websocket_idle_timeout", s.webSocketIdleSeconds, e, 0.5,
                        3600) &&
           read<double>(t, "http", "drain_seconds", s.drainSeconds, e, 0, 600) &&
           read<bool>(t, "http", "access_log", s.accessLog, e);
}

bool readLeaderboard(const toml::table* t, LeaderboardSettings& s, std::string& e) {
    if (!read<std::string>(t, "leaderboard", "write_code", s.codes.write, e) ||
        !read<std::string>(t, "leaderboard", "read_code", s.codes.read, e) ||
        !read<std::int64_t>(t, "leaderboard", "min_score", s.minScore, e, -1e18, 1e18) ||
        !read<std::int64_t>(t, "leaderboard", "max_score", s.maxScore, e, -1e18, 1e18) ||
        !read<std::int64_t>(t, "leaderboard", "max_name_bytes", s.maxNameBytes, e, 1, 4096) ||
        !read<std::int64_t>(t, "leaderboard", "max_list", s.maxListCount, e, 1, 10000) ||
        !read<std::int64_t>(t, "leaderboard", "max_entries", s.maxEntries, e, 1, 1e12) ||
        !read<double>(t, "leaderboard", "writes_per_address_per_minute",
                      s.writesPerAddressPerMinute, e, 1, 1e6))
        return false;
    if (!validCode(s.codes.write) || !validCode(s.codes.read) || s.codes.write == s.codes.read) {
        e = "[leaderboard] write_code and read_code: two different codes of 1 to 128 printable "
            "characters, no spaces or \"/\"";
        return false;
    }
    if (s.minScore > s.maxScore) {
        e = "[leaderboard] min_score is above max_score";
        return false;
    }
    if (s.maxEntries < static_cast<std::size_t>(s.maxListCount)) {
        e = "[leaderboard] max_entries is below max_list: lists would come out short";
        return false;
    }
    return true;
}

bool readVersions(const toml::table* t, VersionSettings& s, std::string& e) {
    KnownSettings::note("versions", "*", "package id = version");
    if (!t) return true;
    s.published.clear();  // the file's list replaces the default one
    for (const auto& [key, node] : *t) {
        std::string package(key.str());
        auto version = node.value<std::string>();
        if (!VersionService::validPackage(package) || !version ||
            !VersionService::validVersion(*version)) {
            e = "[versions] " + package +
                ": a package id (letters, digits, \".\", \"_\") = a version such as \"2.7\"";
            return false;
        }
        s.published[package] = *version;
    }
    return true;
}

bool readPromo(const toml::table* t, PromoSettings& s, std::string& e) {
    if (!read<std::string>(t, "promo", "folder", s.folder, e) ||
        !read<std::string>(t, "promo", "media_base_url", s.mediaBaseUrl, e) ||
        !read<double>(t, "promo", "records_per_address_per_minute", s.recordsPerAddressPerMinute, e,
                      1, 1e6) ||
        !read<std::int64_t>(t, "promo", "max_device_rows", s.maxDeviceRows, e, 0, 1e12))
        return false;
    if (!s.mediaBaseUrl.empty() && s.mediaBaseUrl.rfind("http://", 0) != 0 &&
        s.mediaBaseUrl.rfind("https://", 0) != 0) {
        e = "[promo] media_base_url: an http or https address";
        return false;
    }
    while (!s.mediaBaseUrl.empty() && s.mediaBaseUrl.back() == '/') s.mediaBaseUrl.pop_back();
    KnownSettings::note("promo", "publishers", "list of publisher ids; empty: any");
    if (const toml::node* list = t ? t->get("publishers") : nullptr) {
        const toml::array* array = list->as_array();
        if (!array) {
            e = "[promo] publishers: a list of publisher ids";
            return false;
        }
        for (const auto& item : *array) {
            auto id = item.value<std::string>();
            if (!id || id->empty()) {
                e = "[promo] publishers: a list of publisher ids";
                return false;
            }
            s.publishers.insert(*id);
        }
    }
    return true;
}

bool readAccounts(const toml::table* t, AccountsSettings& s, std::string& e) {
    KnownSettings::note("accounts", "sign_up",
                        "boolean; unset: on when listening on loopback only");
    if (t && t->get("sign_up")) {
        bool on = false;
        if (!read<bool>(t, "accounts", "sign_up", on, e)) return false;
        s.signUp = on;
    }
    if (!read<double>(t, "accounts", "access_token_seconds", s.accessTokenSeconds, e, 60, 1e9) ||
        !read<std::int64_t>(t, "accounts", "hash_ops_limit", s.passwordCost.opsLimit, e, 1, 100) ||
        !read<std::int64_t>(t, "accounts", "hash_memory_kib", s.passwordCost.memoryKiB, e, 8,
                            4 << 20) ||
        !read<std::int64_t>(t, "accounts", "login_attempts_per_account",
                            s.loginLimits.accountAttempts, e, 1, 1e9) ||
        !read<std::int64_t>(t, "accounts", "login_attempts_per_address",
                            s.loginLimits.addressAttempts, e, 1, 1e9) ||
        !read<double>(t, "accounts", "login_window_seconds", s.loginLimits.windowSeconds, e, 1,
                      86400) ||
        !read<std::int64_t>(t, "accounts", "friends_page", s.friendsPage, e, 1, 10000) ||
        !read<std::int64_t>(t, "accounts", "max_friends_page", s.maxFriendsPage, e, 1, 10000) ||
        !read<std::string>(t, "accounts", "public_url", s.publicUrl, e))
        return false;
    if (s.friendsPage > s.maxFriendsPage) {
        e = "[accounts] friends_page is above max_friends_page";
        return false;
    }
    if (!s.publicUrl.empty() && s.publicUrl.rfind("http://", 0) != 0 &&
        s.publicUrl.rfind("https://", 0) != 0) {
        e = "[accounts] public_url: an http or https address";
        return false;
    }
    return true;
}

bool readAuth(const toml::table* t, AuthSettings& s, std::string& e) {
    // An id token may last from one second to one day (86400 seconds), a refresh token from one
    // minute upwards.
    return read<double>(t, "auth", "id_token_seconds", s.idTokenSeconds, e, 1, 86400) &&
           read<double>(t, "auth", "refresh_token_seconds", s.refreshTokenSeconds, e, 60, 1e9);
}

bool readDatabase(const toml::table* t, DatabaseSettings& s, std::string& e) {
    return read<std::int64_t>(t, "database", "max_depth", s.paths.maxDepth, e, 2, 64) &&
           read<std::int64_t>(t, "database", "max_path_bytes", s.paths.maxBytes, e, 16, 8192) &&
           read<std::int64_t>(t, "database", "max_value_bytes", s.maxValueBytes, e, 1, 1 << 20) &&
           read<std::int64_t>(t, "database", "max_read_entries", s.maxReadEntries, e, 1, 1e7) &&
           read<std::int64_t>(t, "database", "max_pending_ops", s.maxPendingOps, e, 1, 1e6) &&
           read<double>(t, "database", "auth_seconds", s.authSeconds, e, 0.1, 3600) &&
           read<std::int64_t>(t, "database", "max_subscriptions_per_socket",
                              s.maxSubscriptionsPerSocket, e, 1, 1e6) &&
           read<std::int64_t>(t, "database", "max_subscriptions_per_account",
                              s.maxSubscriptionsPerAccount, e, 1, 1e7) &&
           read<std::int64_t>(t, "database", "max_sockets_per_account", s.maxSocketsPerAccount, e,
                              1, 1e7) &&
           read<std::int64_t>(t, "database", "max_subscription_bytes", s.maxSubscriptionBytes, e,
                              1024, 1LL << 32) &&
           read<std::int64_t>(t, "database", "max_record_bytes", s.maxRecordBytes, e, 1024,
                              1LL << 40) &&
           read<double>(t, "database", "reads_per_second", s.reads.perSecond, e, 0.01, 1e9) &&
           read<double>(t, "database", "read_burst", s.reads.burst, e, 1, 1e9) &&
           read<double>(t, "database", "writes_per_second", s.writes.perSecond, e, 0.01, 1e9) &&
           read<double>(t, "database", "write_burst", s.writes.burst, e, 1, 1e9);
}

}  // namespace

bool readWebSettings(const toml::table& config, WebSettings& settings, std::string& error) {
    auto table = [&](const char* name) { return config[name].as_table(); };
    return readHttp(table("http"), settings.http, error) &&
           read<std::int64_t>(table("storage"), "storage", "workers", settings.storageWorkers,
                              error, 1, 64) &&
           readLeaderboard(table("leaderboard"), settings.leaderboard, error) &&
           readVersions(table("versions"), settings.versions, error) &&
           readPromo(table("promo"), settings.promo, error) &&
           readAccounts(table("accounts"), settings.accounts, error) &&
           read<std::int64_t>(table("accounts"), "accounts", "workers", settings.accountWorkers,
                              error, 1, 64) &&
           read<std::int64_t>(table("accounts"), "accounts", "hash_queue", settings.hashQueue,
                              error, 1, 1e6) &&
           readAuth(table("auth"), settings.auth, error) &&
           readDatabase(table("database"), settings.database, error);
}

}  // namespace hs::server
