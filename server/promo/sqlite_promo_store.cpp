#include "server/promo/sqlite_promo_store.hpp"

namespace hs::server {

void PromoStore::addRow(std::vector<PromoCount>& rows, std::size_t& total, PromoCount row) {
    if (rows.empty() || rows[total].proCode != row.proCode) {
        total = rows.size();
        rows.push_back({row.proCode, "", 0, 0, 0, 0});
    }
    rows[total].served += row.served;
    rows[total].impressions += row.impressions;
    rows[total].clicks += row.clicks;
    rows[total].devices += row.device == kMoreDevices ? 0 : 1;
    rows.push_back(std::move(row));
}

SqlitePromoStore::SqlitePromoStore(Storage& storage) : storage_(storage) {
    storage_.call([this](Database& db) {
        db.prepare(
              "CREATE TABLE IF NOT EXISTS promo_counts (pro_code TEXT NOT NULL, device TEXT NOT "
              "NULL, action TEXT NOT NULL, count INTEGER NOT NULL, PRIMARY KEY (pro_code, device, "
              "action))")
            .run();
        // What came from devices past the cap on device rows, per ad.
        db.prepare(
              "CREATE TABLE IF NOT EXISTS promo_more (pro_code TEXT NOT NULL, action TEXT NOT "
              "NULL, count INTEGER NOT NULL, PRIMARY KEY (pro_code, action))")
            .run();
        auto& rows = db.prepare("SELECT COUNT(*) FROM promo_counts");
        rows.bind();
        rows.step();
        rows_ = static_cast<std::size_t>(rows.integer(0));
        rows.run();
    });
}

bool SqlitePromoStore::count(const std::string& proCode, const std::string& device,
                             const std::string& action, std::size_t maxDeviceRows,
                             std::function<void(Counted)> done) {
    auto counted = std::make_shared<Counted>(Counted::PerDevice);
    auto added = std::make_shared<bool>(false);
    return storage_.postWrite(
        [this, proCode, device, action, maxDeviceRows, counted, added](Database& db) {
            auto& known = db.prepare(
                "UPDATE promo_counts SET count = count + 1 WHERE pro_code = ? AND device = ? AND "
                "action = ? RETURNING count");
            bool found = known.bind(proCode, device, action).step();
            known.run();
            if (found) return;
            if (rows_ < maxDeviceRows) {
                db.prepare(
                      "INSERT INTO promo_counts (pro_code, device, action, count) VALUES (?, ?, "
                      "?, 1)")
                    .bind(proCode, device, action)
                    .run();
                ++rows_;
                *added = true;
                return;
            }
            *counted = Counted::InTotalOnly;
            db.prepare(
                  "INSERT INTO promo_more (pro_code, action, count) VALUES (?, ?, 1) ON CONFLICT "
                  "(pro_code, action) DO UPDATE SET count = count + 1")
                .bind(proCode, action)
                .run();
        },
        // A write undone takes its row back.
        [this, counted, added, done = std::move(done)](bool ok) {
            if (!ok && *added) --rows_;
            done(ok ? *counted : Counted::Failed);
        });
}

std::vector<PromoCount> SqlitePromoStore::stats() {
    return storage_.call([](Database& db) {
        auto& query = db.prepare(
            "SELECT pro_code, device, "
            "SUM(CASE action WHEN 'served' THEN count ELSE 0 END), "
            "SUM(CASE action WHEN 'impression' THEN count ELSE 0 END), "
            "SUM(CASE action WHEN 'click' THEN count ELSE 0 END) "
            "FROM (SELECT pro_code, device, action, count FROM promo_counts UNION ALL SELECT "
            "pro_code, ?, action, count FROM promo_more) GROUP BY pro_code, device ORDER BY "
            "pro_code, device");
        query.bind(kMoreDevices);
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
