#include "server/leaderboard/leaderboard_service.hpp"

#include <sodium.h>

#include <charconv>

#include "server/accounts/accounts_service.hpp"
#include "server/accounts/new_account.hpp"
#include "server/accounts/worker_reply.hpp"
#include "server/core/log.hpp"

namespace hs::server {

namespace {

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

LeaderboardService::LeaderboardService(LeaderboardSettings settings, LeaderboardStore& store,
                                       Metrics& metrics)
    : settings_(std::move(settings)),
      store_(store),
      writeHash_(writeCodeHash(settings_.codes.write)),
      log_(serviceLog("leaderboard")),
      writeLimit_("leaderboard", settings_.writesPerAddressPerMinute, metrics),
      full_(metrics.counter(
          "storage_rows_capped_total",
          "Writes without an account kept in a total only: the rows they would add are full",
          {{"service", "leaderboard"}})),
      fullLog_(log_) {
    board_ = store_.open(settings_.codes);
    log_->info("board {} open (write code #{}, read code {})", board_,
               Router::shortHash(settings_.codes.write), settings_.codes.read);
}

std::string LeaderboardService::toXml(const std::vector<LeaderboardEntry>& entries,
                                      const std::string& you) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<leaderboard>";
    for (const auto& e : entries) {
        out += !you.empty() && e.player == you ? "<entry you=\"true\"><name>" : "<entry><name>";
        escapeInto(out, e.name);
        out += "</name><score>" + std::to_string(e.score) + "</score></entry>";
    }
    return out + "</leaderboard>\n";
}

std::optional<std::int64_t> LeaderboardService::parseScore(const std::string& text) {
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    // The whole text must be one number: "12a" stops before end and a value beyond 64 bits sets
    // ec, while "-5" is accepted here and left to the callers' range checks.
    if (text.empty() || ec != std::errc() || ptr != end || text[0] == '+') return std::nullopt;
    return value;
}

bool LeaderboardService::writeCodeMatches(const std::string& code) const {
    std::string hash = writeCodeHash(code);
    // Both hashes are 64 hex digits whatever the length of the code given, so sodium_memcmp
    // compares equal lengths, in a time that does not depend on where they differ.
    return hash.size() == writeHash_.size() &&
           sodium_memcmp(hash.data(), writeHash_.data(), hash.size()) == 0;
}

void LeaderboardService::addRoutes(Router& router) {
    // The handlers capture this, so the service must outlive the router's use of them.
    router.add("GET", "/lb/{code:secret}/add/{name}/{score}",
               Handler([this](Request& q, Responder r) { addEntry(q, std::move(r)); }));
    router.add("GET", "/lb/{code}/xml/{count}",
               Handler([this](Request& q, Responder r) { list(q, std::move(r)); }));
}

void LeaderboardService::addEntry(Request& request, Responder responder) {
    if (!writeCodeMatches(request.param("code"))) return responder.send(notFound());
    const std::string& player = request.queryValue("player");
    // A player's entry shows the name the game sent beside the id (without the number that
    // older games append to make their name unique); older games send no id.
    const std::string& shown = request.queryValue("name");
    const std::string& name = player.empty() || shown.empty() ? request.param("name") : shown;
    if (name.size() > settings_.maxNameBytes || !xmlSafe(name))
        return responder.send(Response::error(
            400, "bad_name",
            "names are at most " + std::to_string(settings_.maxNameBytes) + " bytes of text"));
    if (!player.empty() && !validCode(player))
        return responder.send(Response::error(
            400, "bad_player", "a player id is 1 to 128 printable characters, no spaces or \"/\""));
    auto score = parseScore(request.param("score"));
    if (!score || *score < settings_.minScore || *score > settings_.maxScore)
        return responder.send(Response::error(400, "bad_score",
                                              "the score must be an integer from " +
                                                  std::to_string(settings_.minScore) + " to " +
                                                  std::to_string(settings_.maxScore)));
    if (auto refused = writeLimit_.refusal(request)) return responder.send(std::move(*refused));
    if (!accountOf_ || !looksLikeAccountId(player))
        return store(player, name, *score, std::move(responder));
    const std::string token = AccountsService::bearerToken(request);
    if (token.empty())
        return responder.send(Response::error(
            401, "unauthorized", "an account's entry is written with its access token (Bearer)"));
    answerOnWorker(
        *workers_, std::move(responder), [this, token, player, name, score = *score](Responder& r) {
            if (accountOf_(token) != player)
                return r.send(
                    Response::error(403, "not_your_entry",
                                    "the access token is not valid or not this entry's account's"));
            store(player, name, score, std::move(r));
        });
}

void LeaderboardService::checkOwnersWith(AccountOfToken accountOf, WorkerPool& workers) {
    accountOf_ = std::move(accountOf);
    workers_ = &workers;
}

void LeaderboardService::store(const std::string& player, const std::string& name,
                               std::int64_t score, Responder responder) {
    auto shared = std::make_shared<Responder>(std::move(responder));
    auto failed = [this] {
        return Response::storeRefusal(
            store_.reachable(), true,
            Response::error(500, "storage_failed", "the score was not stored"));
    };
    auto answer = [this, shared, failed](LeaderboardStore::Stored stored) {
        if (stored == LeaderboardStore::Stored::Failed) return shared->send(failed());
        // Answered as any score that changes nothing: the board shows only its top anyway.
        if (stored == LeaderboardStore::Stored::Full) {
            full_.add();
            fullLog_.warn(
                "the board holds its {} entries ([leaderboard] max_entries): a new entry takes "
                "the last one's place or is not kept",
                settings_.maxEntries);
        }
        shared->send(Response::text("OK"));
    };
    std::size_t most = settings_.maxEntries;
    bool queued = player.empty() ? store_.add(board_, name, score, most, answer)
                                 : store_.put(board_, player, name, score, most, answer);
    if (!queued) shared->send(Response::storeRefusal(store_.reachable(), false, {}));
}

void LeaderboardService::list(Request& request, Responder responder) {
    if (request.param("code") != settings_.codes.read) return responder.send(notFound());
    auto count = parseScore(request.param("count"));
    if (!count || *count < 1 || *count > settings_.maxListCount)
        return responder.send(Response::error(
            400, "bad_count",
            "the count must be an integer from 1 to " + std::to_string(settings_.maxListCount)));
    auto shared = std::make_shared<Responder>(std::move(responder));
    bool queued = store_.top(board_, static_cast<int>(*count),
                             [shared, you = request.queryValue("player")](auto entries) {
                                 shared->send(Response::xml(toXml(entries, you)));
                             });
    if (!queued) shared->send(Response::storeRefusal(store_.reachable(), false, {}));
}

}  // namespace hs::server
