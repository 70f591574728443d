/*
 * Runs the database service behind a real HTTP listener on a local port, so that tests reach it as
 * clients do. DbServer connects storage, store, service and routes in that order before it starts
 * listening, and takes them down from the listener inwards. DatabaseTest owns what the server
 * refers to, namely the caller directory, the metrics and the scratch directory, and a test calls
 * start() before using its HTTP helpers. Tokens and friendships can be changed while the server
 * runs, as a mutex guards them.
 */
#pragma once
// The realtime database in process for tests: the listener, the storage in a scratch
// directory, the SQLite store and the service, with a small directory of callers whose tokens
// and friendships each test sets.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <set>
#include <thread>

#include "server/database/database_service.hpp"
#include "server/database/sqlite_database_store.hpp"
#include "server/http/http_server.hpp"
#include "support/http_probe.hpp"
#include "support/scratch_dir.hpp"

namespace hs::test {

class TestDirectory : public server::CallerDirectory {
public:
    // Token "tok-ID" names account ID (sign-in uid "uid-ID").
    std::string tokenFor(const std::string& socialId) {
        std::lock_guard lock(mutex_);
        std::string token = "tok-" + socialId;
        // tokenFor("1") returns "tok-1" for the caller {"uid-1", "1"}. The string depends only on
        // the id, so asking again after revoke() makes the same token good again.
        tokens_[token] = {"uid-" + socialId, socialId};
        return token;
    }
    void revoke(const std::string& token) {
        std::lock_guard lock(mutex_);
        tokens_.erase(token);
    }
    void befriend(const std::string& a, const std::string& b) {
        std::lock_guard lock(mutex_);
        // Stored both ways round because areFriends() looks up a single ordered pair.
        friends_.insert({a, b});
        friends_.insert({b, a});
    }
    std::optional<server::Caller> verify(std::string_view token) const override {
        std::lock_guard lock(mutex_);
        // The map has no transparent comparison, so the view has to become a string for the
        // lookup.
        auto found = tokens_.find(std::string(token));
        if (found == tokens_.end()) return std::nullopt;
        return found->second;
    }
    void areFriends(const std::string& a, const std::string& b,
                    std::function<void(bool)> done) override {
        bool yes;
        {
            // The lock covers only the lookup. The callback runs after it is released, since
            // calling back into this directory with the mutex held would deadlock.
            std::lock_guard lock(mutex_);
            yes = friends_.count({a, b}) > 0;
        }
        done(yes);
    }

private:
    mutable std::mutex mutex_;
    std::map<std::string, server::Caller> tokens_;
    std::set<std::pair<std::string, std::string>> friends_;
};

class DbServer {
public:
    DbServer(const std::string& dir, server::DatabaseSettings settings, server::Metrics& metrics,
             server::CallerDirectory& callers) {
        server::HttpSettings http;
        // Port 0 lets the system choose a free port, which port() then reports.
        http.port = 0;
        http.accessLog = false;
        http.maxBodyBytes = 16 * 1024;
        httpServer = std::make_unique<server::HttpServer>(http, metrics);
        storage = std::make_unique<server::Storage>(server::Storage::fileIn(dir), 2);
        store = std::make_unique<server::SqliteDatabaseStore>(*storage, settings.maxReadEntries);
        service = std::make_unique<server::DatabaseService>(settings, *store, callers, metrics);
        service->addRoutes(httpServer->router());
        std::string error;
        // ASSERT macros cannot be used in a constructor, so a failed start is recorded as a test
        // failure and construction carries on.
        if (!httpServer->start(error)) ADD_FAILURE() << error;
    }
    ~DbServer() {
        // The listener stops first so that no new requests arrive while the service and then the
        // storage shut down.
        httpServer->stop();
        service->stop();
        storage->stop();
    }
    std::uint16_t port() const { return httpServer->port(); }

    // Members are destroyed in reverse, so the service goes before the store it uses, and the
    // store before its storage.
    std::unique_ptr<server::HttpServer> httpServer;
    std::unique_ptr<server::Storage> storage;
    std::unique_ptr<server::SqliteDatabaseStore> store;
    std::unique_ptr<server::DatabaseService> service;
};

// Polls `done` for up to `seconds`.
inline bool eventually(const std::function<bool()>& done, double seconds = 5) {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the deadline, so it is checked at least once even with zero
    // seconds.
    while (!done()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Loose pacing, so that tests that are not about it never wait for it.
inline server::DatabaseSettings unpacedSettings() {
    server::DatabaseSettings s;
    s.reads = {100000, 100000};
    s.writes = {100000, 100000};
    return s;
}

class DatabaseTest : public ::testing::Test {
protected:
    void start(server::DatabaseSettings settings = unpacedSettings()) {
        server = std::make_unique<DbServer>(dir, settings, metrics, directory);
    }
    ProbeReply put(const std::string& path, const std::string& body, const std::string& token) {
        std::string raw = "PUT /db/" + path +
                          " HTTP/1.1\r\nHost: h\r\nContent-Length: " + std::to_string(body.size()) +
                          "\r\n";
        // The header is optional so that requests without a token can be tested; the blank line
        // ending the headers is added after it.
        if (!token.empty()) raw += "Authorization: Bearer " + token + "\r\n";
        return HttpProbe(server->port()).send(raw + "\r\n" + body);
    }
    ProbeReply get(const std::string& path, const std::string& token) {
        std::map<std::string, std::string> headers;
        if (!token.empty()) headers["Authorization"] = "Bearer " + token;
        return HttpProbe(server->port()).get("/db/" + path, headers);
    }

    std::string dir = scratchDir("db");
    server::Metrics metrics;
    TestDirectory directory;
    // Declared last and so destroyed first, while the metrics and directory it refers to still
    // exist.
    std::unique_ptr<DbServer> server;
};

}  // namespace hs::test
