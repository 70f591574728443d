#include "server/leaderboard/leaderboard_service.hpp"

#include <sodium.h>

#include <charconv>

#include "server/core/log.hpp"

namespace hs::server {

namespace {

// The write code is kept only as a hash, in the database and in memory.
std::string hashOf(const std::string& code) {
    unsigned char hash[crypto_generichash_BYTES];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(code.data()),
                       code.size(), nullptr, 0);
    char hex[sizeof hash * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, hash, sizeof hash);
    return hex;
}

void escapeInto(std::string& out, std::string_view text) {
    for (char c : text) {
        switch (c) {
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '&':
                out += "&amp;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&apos;";
                break;
            default:
                out += c;
        }
    }
}

// U+FFFE and U+FFFF are valid UTF-8 but may not appear in XML.
bool xmlSafe(std::string_view text) {
    return text.find("\xef\xbf\xbe") == std::string_view::npos &&
           text.find("\xef\xbf\xbf") == std::string_view::npos;
}

Response notFound() {
    return Response::error(404, "not_found", "no board has this code");
}

}  // namespace

LeaderboardService::LeaderboardService(LeaderboardSettings settings, Storage& storage)
    : settings_(std::move(settings)),
      storage_(storage),
      writeHash_(hashOf(settings_.codes.write)),
      log_(serviceLog("leaderboard")) {
    board_ = storage_.call([this](Database& db) {
        createSchema(db);
        return boardFor(db, settings_.codes);
    });
    log_->info("board {} open (write code #{}, read code {})", board_,
               Router::shortHash(settings_.codes.write), settings_.codes.read);
}

void LeaderboardService::createSchema(Database& db) {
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
}

std::int64_t LeaderboardService::boardFor(Database& db, const LeaderboardCodes& codes) {
    std::string hash = hashOf(codes.write);
    return db.transaction([&] {
        auto& find = db.prepare("SELECT id FROM lb_boards WHERE read_code = ? AND write_hash = ?");
        find.bind(codes.read, hash);
        if (find.step()) return find.integer(0);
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

void LeaderboardService::add(Database& db, std::int64_t board, const std::string& name,
                             std::int64_t score) {
    // seq orders entries by when they reached their score: the earlier one wins a tie.
    db.prepare(
          "INSERT INTO lb_entries (board, name, score, seq) VALUES (?, ?, ?, "
          "(SELECT COALESCE(MAX(seq), 0) + 1 FROM lb_entries)) "
          "ON CONFLICT (board, name) DO UPDATE SET score = excluded.score, seq = excluded.seq "
          "WHERE excluded.score > lb_entries.score")
        .bind(board, name, score)
        .run();
}

std::vector<LeaderboardEntry> LeaderboardService::top(Database& db, std::int64_t board, int count) {
    auto& query = db.prepare(
        "SELECT name, score FROM lb_entries WHERE board = ? ORDER BY score DESC, seq LIMIT ?");
    query.bind(board, count);
    std::vector<LeaderboardEntry> out;
    while (query.step()) out.push_back({query.text(0), query.integer(1)});
    return out;
}

std::string LeaderboardService::toXml(const std::vector<LeaderboardEntry>& entries) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<leaderboard>";
    for (const auto& e : entries) {
        out += "<entry><name>";
        escapeInto(out, e.name);
        out += "</name><score>" + std::to_string(e.score) + "</score></entry>";
    }
    return out + "</leaderboard>\n";
}

std::optional<std::int64_t> LeaderboardService::parseScore(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (text.empty() || ec != std::errc() || ptr != end || text[0] == '+') return std::nullopt;
    return value;
}

bool LeaderboardService::writeCodeMatches(const std::string& code) const {
    std::string hash = hashOf(code);
    return hash.size() == writeHash_.size() &&
           sodium_memcmp(hash.data(), writeHash_.data(), hash.size()) == 0;
}

void LeaderboardService::addRoutes(Router& router) {
    router.add("GET", "/lb/{code:secret}/add/{name}/{score}",
               Handler([this](Request& q, Responder r) { addEntry(q, std::move(r)); }));
    router.add("GET", "/lb/{code}/xml/{count}",
               Handler([this](Request& q, Responder r) { list(q, std::move(r)); }));
}

void LeaderboardService::addEntry(Request& request, Responder responder) {
    if (!writeCodeMatches(request.param("code"))) return responder.send(notFound());
    const std::string& name = request.param("name");
    if (name.size() > settings_.maxNameBytes || !xmlSafe(name))
        return responder.send(Response::error(
            400, "bad_name",
            "names are at most " + std::to_string(settings_.maxNameBytes) + " bytes of text"));
    auto score = parseScore(request.param("score"));
    if (!score || *score < settings_.minScore || *score > settings_.maxScore)
        return responder.send(Response::error(400, "bad_score",
                                              "the score must be an integer from " +
                                                  std::to_string(settings_.minScore) + " to " +
                                                  std::to_string(settings_.maxScore)));
    auto shared = std::make_shared<Responder>(std::move(responder));
    bool queued = storage_.post([board = board_, name, value = *score, shared](Database& db) {
        add(db, board, name, value);
        shared->send(Response::text("OK"));
    });
    if (!queued) shared->send(Response::busy());
}

void LeaderboardService::list(Request& request, Responder responder) {
    if (request.param("code") != settings_.codes.read) return responder.send(notFound());
    auto count = parseScore(request.param("count"));
    if (!count || *count < 1 || *count > settings_.maxListCount)
        return responder.send(Response::error(
            400, "bad_count",
            "the count must be an integer from 1 to " + std::to_string(settings_.maxListCount)));
    auto shared = std::make_shared<Responder>(std::move(responder));
    bool queued =
        storage_.post([board = board_, n = static_cast<int>(*count), shared](Database& db) {
            shared->send(Response::xml(toXml(top(db, board, n))));
        });
    if (!queued) shared->send(Response::busy());
}

}  // namespace hs::server
