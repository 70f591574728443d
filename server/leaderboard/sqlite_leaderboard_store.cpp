#include "server/leaderboard/sqlite_leaderboard_store.hpp"

namespace hs::server {

namespace {

// The write order across both kinds of entry: an earlier score wins a tie.
constexpr const char* kNextSeq =
    "MAX((SELECT COALESCE(MAX(seq), 0) FROM lb_entries), "
    "(SELECT COALESCE(MAX(seq), 0) FROM lb_players)) + 1";

}  // namespace

SqliteLeaderboardStore::SqliteLeaderboardStore(Storage& storage) : storage_(storage) {
    storage_.call([](Database& db) { createSchema(db); });
}

void SqliteLeaderboardStore::createSchema(Database& db) {
    db.prepare(
          "CREATE TABLE IF NOT EXISTS lb_boards (id INTEGER PRIMARY KEY, read_code TEXT NOT NULL "
          "UNIQUE, write_hash TEXT NOT NULL UNIQUE)")
        .run();
    db.prepare(
          "CREATE TABLE IF NOT EXISTS lb_entries (board INTEGER NOT NULL REFERENCES lb_boards(id), "
          "name TEXT NOT NULL, score INTEGER NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (board, "
          "name))")
        .run();
    db.prepare("CREATE INDEX IF NOT EXISTS lb_rank ON lb_entries (board, score DESC, seq)").run();
    db.prepare("CREATE INDEX IF NOT EXISTS lb_order ON lb_entries (seq)").run();
    // One entry per player id, holding the latest balance under the latest name.
    db.prepare(
          "CREATE TABLE IF NOT EXISTS lb_players (board INTEGER NOT NULL REFERENCES lb_boards(id), "
          "player TEXT NOT NULL, name TEXT NOT NULL, score INTEGER NOT NULL, seq INTEGER NOT NULL, "
          "PRIMARY KEY (board, player))")
        .run();
    db.prepare("CREATE INDEX IF NOT EXISTS lb_player_order ON lb_players (seq)").run();
    // What `remove` took away, for a server that holds the board in memory meanwhile.
    db.prepare(
          "CREATE TABLE IF NOT EXISTS lb_removals (id INTEGER PRIMARY KEY, board INTEGER NOT NULL, "
          "name TEXT NOT NULL, up_to INTEGER NOT NULL)")
        .run();
    // The last entry of a full board, found at once.
    db.prepare("CREATE INDEX IF NOT EXISTS lb_player_rank ON lb_players (board, score DESC, seq)")
        .run();
}

SqliteLeaderboardStore::Room SqliteLeaderboardStore::makeRoom(Database& db, std::int64_t board,
                                                              std::int64_t score,
                                                              std::size_t maxEntries,
                                                              Ranking& held) {
    // Counted in memory: a count in SQL would cost each new name a scan of the board.
    if (held.tryArrive(maxEntries)) return {true, false, {}, true};
    // The last of each kind; a new entry ranks after those of its own score.
    struct Last {
        const char* kind;
        std::string key;
        std::int64_t score, seq;
    };
    std::optional<Last> last;
    for (auto [kind, sql] :
         {std::pair{"n",
                    "SELECT name, score, seq FROM lb_entries WHERE board = ? ORDER BY score, "
                    "seq DESC LIMIT 1"},
          std::pair{"p",
                    "SELECT player, score, seq FROM lb_players WHERE board = ? ORDER BY "
                    "score, seq DESC LIMIT 1"}}) {
        auto& query = db.prepare(sql);
        if (query.bind(board).step()) {
            Last found{kind, query.text(0), query.integer(1), query.integer(2)};
            if (!last || found.score < last->score ||
                (found.score == last->score && found.seq > last->seq))
                last = found;
        }
        query.run();
    }
    if (!last || score <= last->score) return {false, true, {}};
    if (last->kind[0] == 'n')
        db.prepare("DELETE FROM lb_entries WHERE board = ? AND name = ?")
            .bind(board, last->key)
            .run();
    else
        db.prepare("DELETE FROM lb_players WHERE board = ? AND player = ?")
            .bind(board, last->key)
            .run();
    return {true, true, last->kind + last->key, false, last->seq};
}

std::int64_t SqliteLeaderboardStore::boardFor(Database& db, const LeaderboardCodes& codes) {
    // The table stores the write code as a hash, so lookups compare hashes too.
    std::string hash = writeCodeHash(codes.write);
    return db.transaction([&] {
        auto& find = db.prepare("SELECT id FROM lb_boards WHERE read_code = ? AND write_hash = ?");
        find.bind(codes.read, hash);
        if (find.step()) return find.integer(0);
        // The exact pair was not found, so a match on either half means a conflict: a known read
        // code with a new write code throws instead of changing the board's codes.
        auto& taken = db.prepare("SELECT id FROM lb_boards WHERE read_code = ? OR write_hash = ?");
        taken.bind(codes.read, hash);
        if (taken.step())
            throw StorageError(
                "one of the leaderboard codes already belongs to another board; "
                "make a fresh pair with `admin leaderboard-codes --new`");
        db.prepare("INSERT INTO lb_boards (read_code, write_hash) VALUES (?, ?)")
            .bind(codes.read, hash)
            .run();
        find.bind(codes.read, hash);
        find.step();
        return find.integer(0);
    });
}

std::int64_t SqliteLeaderboardStore::open(const LeaderboardCodes& codes) {
    auto ranking = std::make_shared<Ranking>();
    std::int64_t board = storage_.call([&](Database& db) {
        std::int64_t id = boardFor(db, codes);
        auto& rows = db.prepare("SELECT name, score, seq FROM lb_entries WHERE board = ?");
        rows.bind(id);
        while (rows.step()) ranking->offer(rows.text(0), rows.integer(1), rows.integer(2));
        auto& players =
            db.prepare("SELECT player, name, score, seq FROM lb_players WHERE board = ?");
        players.bind(id);
        while (players.step())
            ranking->replace(players.text(0), players.text(1), players.integer(2),
                             players.integer(3));
        auto& removals = db.prepare("SELECT COALESCE(MAX(id), 0) FROM lb_removals");
        removals.bind();
        removals.step();
        removalsSeen_ = removals.integer(0);
        return id;
    });
    std::lock_guard lock(mutex_);
    rankings_.try_emplace(board, std::move(ranking));
    return board;
}

std::shared_ptr<Ranking> SqliteLeaderboardStore::ranking(std::int64_t board) const {
    std::lock_guard lock(mutex_);
    auto it = rankings_.find(board);
    return it == rankings_.end() ? nullptr : it->second;
}

bool SqliteLeaderboardStore::add(std::int64_t board, const std::string& name, std::int64_t score,
                                 std::size_t maxEntries, Done done) {
    auto held = ranking(board);
    if (!held) return false;
    // Only committed scores are held, and a write on its way can only raise one.
    if (held->holdsAtLeast(name, score)) {
        done(Stored::Ok);
        return true;
    }
    auto seq = std::make_shared<std::int64_t>(0);  // 0: the stored score was as good
    auto room = std::make_shared<Room>();
    return storage_.postWrite(
        [board, name, score, maxEntries, seq, room, held](Database& db) {
            auto& known = db.prepare("SELECT 1 FROM lb_entries WHERE board = ? AND name = ?");
            bool isNew = !known.bind(board, name).step();
            known.run();
            if (isNew && !(*room = makeRoom(db, board, score, maxEntries, *held)).room) return;
            // seq orders entries by when they reached their score: the earlier one wins a tie.
            auto& upsert = db.prepare(
                std::string("INSERT INTO lb_entries (board, name, score, seq) VALUES (?, ?, ?, ") +
                kNextSeq +
                ") ON CONFLICT (board, name) DO UPDATE SET score = excluded.score, seq = "
                "excluded.seq WHERE excluded.score > lb_entries.score RETURNING seq");
            upsert.bind(board, name, score);
            if (upsert.step()) {
                *seq = upsert.integer(0);
                upsert.run();
            }
        },
        // The ranking learns of a write only once it is committed.
        [name, score, seq, room, held, done = std::move(done)](bool ok) {
            const Ranking::Settled with{ok ? room->removed : "", room->removedSeq, room->arriving};
            if (ok && *seq)
                held->offer(name, score, *seq, with);
            else
                held->settle(with);
            done(!ok ? Stored::Failed : room->full ? Stored::Full : Stored::Ok);
        });
}

bool SqliteLeaderboardStore::put(std::int64_t board, const std::string& player,
                                 const std::string& name, std::int64_t score,
                                 std::size_t maxEntries, Done done) {
    auto held = ranking(board);
    if (!held) return false;
    // The same balance again (most games end without a change) is already durable.
    if (!held->startPut(player, name, score)) {
        done(Stored::Ok);
        return true;
    }
    auto seq = std::make_shared<std::int64_t>(0);
    auto room = std::make_shared<Room>();
    bool queued = storage_.postWrite(
        [board, player, name, score, maxEntries, seq, room, held](Database& db) {
            auto& known = db.prepare("SELECT 1 FROM lb_players WHERE board = ? AND player = ?");
            bool isNew = !known.bind(board, player).step();
            known.run();
            if (isNew && !(*room = makeRoom(db, board, score, maxEntries, *held)).room) return;
            auto& upsert = db.prepare(
                std::string("INSERT INTO lb_players (board, player, name, score, seq) VALUES "
                            "(?, ?, ?, ?, ") +
                kNextSeq +
                ") ON CONFLICT (board, player) DO UPDATE SET name = excluded.name, score = "
                "excluded.score, seq = excluded.seq RETURNING seq");
            upsert.bind(board, player, name, score);
            if (upsert.step()) {
                *seq = upsert.integer(0);
                upsert.run();
            }
        },
        [player, name, score, seq, room, held, done = std::move(done)](bool ok) {
            const Ranking::Settled with{ok ? room->removed : "", room->removedSeq, room->arriving};
            if (ok && *seq)
                held->replace(player, name, score, *seq, with);
            else
                held->settle(with);
            held->finishPut(player);
            done(!ok ? Stored::Failed : room->full ? Stored::Full : Stored::Ok);
        });
    if (!queued) held->finishPut(player);
    return queued;
}

bool SqliteLeaderboardStore::top(std::int64_t board, int count,
                                 std::function<void(std::vector<LeaderboardEntry>)> done) {
    auto held = ranking(board);
    if (!held) return false;
    catchUpOnRemovals();
    done(held->top(count));
    return true;
}

std::int64_t SqliteLeaderboardStore::remove(std::int64_t board, const std::string& name) {
    return storage_.call([&](Database& db) {
        return db.transaction([&] {
            // Recorded first: the deletes would lower the last write's number.
            db.prepare(std::string("INSERT INTO lb_removals (board, name, up_to) VALUES (?, ?, ") +
                       kNextSeq + " - 1)")
                .bind(board, name)
                .run();
            db.prepare("DELETE FROM lb_entries WHERE board = ? AND name = ?")
                .bind(board, name)
                .run();
            std::int64_t removed = db.changes();
            db.prepare("DELETE FROM lb_players WHERE board = ? AND name = ?")
                .bind(board, name)
                .run();
            removed += db.changes();
            return removed;
        });
    });
}

void SqliteLeaderboardStore::catchUpOnRemovals() {
    using Clock = std::chrono::steady_clock;
    const auto now = Clock::now().time_since_epoch().count();
    if (now - lastLook_ <
            std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(1)).count() ||
        lookingForRemovals_.exchange(true))
        return;
    lastLook_ = now;
    bool queued = storage_.post([this](Database& db) {
        // Cleared however the job ends, so a failed look does not stop the next one.
        struct ClearWhenDone {
            std::atomic<bool>& flag;
            ~ClearWhenDone() { flag = false; }
        } clear{lookingForRemovals_};
        auto& query =
            db.prepare("SELECT id, board, name, up_to FROM lb_removals WHERE id > ? ORDER BY id");
        query.bind(removalsSeen_.load());
        while (query.step()) {
            if (auto held = ranking(query.integer(1)))
                held->removeShown(query.text(2), query.integer(3));
            removalsSeen_ = query.integer(0);
        }
    });
    if (!queued) lookingForRemovals_ = false;
}

}  // namespace hs::server
