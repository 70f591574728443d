/*
 * Keeps one version per package in a SQLite table keyed by the package id. Lookups are queued and
 * answered on a storage worker, while creating the table and storing a version block the caller
 * until the worker has finished.
 */
#include "server/version/sqlite_version_store.hpp"

namespace hs::server {

SqliteVersionStore::SqliteVersionStore(Storage& storage) : storage_(storage) {
    storage_.call([](Database& db) {
        db.prepare(
              "CREATE TABLE IF NOT EXISTS published_versions (package TEXT PRIMARY KEY, version "
              "TEXT NOT NULL)")
            .run();
    });
}

bool SqliteVersionStore::stored(const std::string& package, Found done) {
    return storage_.post([package, done](Database& db) {
        auto& query = db.prepare("SELECT version FROM published_versions WHERE package = ?");
        query.bind(package);
        // Finding no row is still a successful lookup: ok is true and the version is nullopt.
        done(true, query.step() ? std::optional(query.text(0)) : std::nullopt);
    });
}

void SqliteVersionStore::store(const std::string& package, const std::string& version) {
    // Capturing by reference works because call() waits for the job, so both strings outlive it.
    storage_.call([&](Database& db) {
        if (version.empty()) {
            db.prepare("DELETE FROM published_versions WHERE package = ?").bind(package).run();
            return;
        }
        db.prepare(
              "INSERT INTO published_versions (package, version) VALUES (?, ?) "
              "ON CONFLICT (package) DO UPDATE SET version = excluded.version")
            .bind(package, version)
            .run();
    });
}

}  // namespace hs::server
