/*
 * Counts ad events in one SQLite table, with a row per ad, device and action, and folds those rows
 * into a report. `count` posts an upsert and leaves `done` to the storage layer, while `stats`
 * waits for its query and builds the list through `addRow`. That helper relies on the query's
 * order by ad.
 */
#include "server/promo/sqlite_promo_store.hpp"

namespace hs::server {

void PromoStore::addRow(std::vector<PromoCount>& rows, std::size_t& total, PromoCount row) {
    // `total` is an index because `push_back` may move the rows. Input must come grouped by ad:
    // A/d1, A/d2, B/d1 yields total A with 2 devices, its two rows, then total B at index 3 and
    // its row.
    if (rows.empty() || rows[total].proCode != row.proCode) {
        total = rows.size();
        rows.push_back({row.proCode, "", 0, 0, 0, 0});
    }
    rows[total].served += row.served;
    rows[total].impressions += row.impressions;
    rows[total].clicks += row.clicks;
    rows[total].devices += 1;
    rows.push_back(std::move(row));
}

SqlitePromoStore::SqlitePromoStore(Storage& storage) : storage_(storage) {
    storage_.call([](Database& db) {
        db.prepare(
              "CREATE TABLE IF NOT EXISTS promo_counts (pro_code TEXT NOT NULL, device TEXT NOT "
              "NULL, action TEXT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY (pro_code, device, "
              "action))")
            .run();
    });
}

bool SqlitePromoStore::count(const std::string& proCode, const std::string& device,
                             const std::string& action, std::function<void(bool ok)> done) {
    return storage_.postWrite(
        [proCode, device, action](Database& db) {
            // The first event inserts a count of 1 and later ones add to it in the same statement,
            // so no separate read is needed.
            db.prepare(
                  "INSERT INTO promo_counts (pro_code, device, action, count) VALUES (?, ?, ?, 1) "
                  "ON CONFLICT (pro_code, device, action) DO UPDATE SET count = count + 1")
                .bind(proCode, device, action)
                .run();
        },
        std::move(done));
}

std::vector<PromoCount> SqlitePromoStore::stats() {
    return storage_.call([](Database& db) {
        // Grouping turns up to three action rows into one row per device, with 0 for an action
        // that never happened. This is why `addRow` can count one device per row.
        auto& query = db.prepare(
            "SELECT pro_code, device, "
            "SUM(CASE action WHEN 'served' THEN count ELSE 0 END), "
            "SUM(CASE action WHEN 'impression' THEN count ELSE 0 END), "
            "SUM(CASE action WHEN 'click' THEN count ELSE 0 END) "
            "FROM promo_counts GROUP BY pro_code, device ORDER BY pro_code, device");
        query.bind();
        std::vector<PromoCount> rows;
        std::size_t total = 0;
        while (query.step())
            addRow(rows, total,
                   {query.text(0), query.text(1), query.integer(2), query.integer(3),
                    query.integer(4), 1});
        return rows;
    });
}

}  // namespace hs::server
