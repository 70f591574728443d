#include "web/leaderboards.hpp"

#include <pugixml.hpp>

#include <cstdio>
#include <random>

#include "match/saved_keys.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"
#include "platform/random.hpp"
#include "platform/services/services.hpp"
#include "platform/ui/text_coverage.hpp"
#include "web/web_settings.hpp"

namespace hs {

namespace {

constexpr int kPlaceholderRows = 8;
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

// Ignores rows past the end of the column and unset labels, so callers need not know how many
// labels the panel has.
void setRow(std::vector<Ref<Label>>& column, std::size_t row, const std::string& text) {
    if (row < column.size() && column[row]) column[row]->text = text;
}

void colourRow(std::vector<Ref<Label>>& column, std::size_t row, const Color& colour) {
    if (row < column.size() && column[row]) column[row]->color = colour;
}

// 128 random bits in hex, from the system's source: never the same for two players, even
// when both run with one --seed.
std::string newPlayerId() {
    std::random_device device;
    std::string id;
    char hex[9];
    for (int i = 0; i < 4; ++i) {
        std::snprintf(hex, sizeof hex, "%08x", static_cast<unsigned>(device()));
        id += hex;
    }
    return id;
}

// The stable id of this player's entry; older saved progress gets one now.
std::string playerId() {
    if (!keys::LeaderboardID.saved()) keys::LeaderboardID.set(newPlayerId());
    return keys::LeaderboardID.get();
}

}  // namespace

const ScreenFields& Leaderboards::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("playerNames", &Leaderboards::playerNames);
        f("playerScores", &Leaderboards::playerScores);
        f("playerName", &Leaderboards::playerName);
        f("playerScore", &Leaderboards::playerScore);
    });
    return fields;
}

Leaderboards::Leaderboards() {
    handler("GetSetScores", &Leaderboards::GetSetScores);
    const WebSettings& s = webSettings();
    publicKey = s.leaderboardReadCode;
    privateKey = s.leaderboardWriteCode;
    serverAddress = s.leaderboardServer;
}

void Leaderboards::start() {
    for (int row = 0; row < kPlaceholderRows; ++row) {
        setRow(playerNames, row, "--");
        setRow(playerScores, row, "--");
    }
    GetSetScores();
}

void Leaderboards::update() {
    // Pauses the audio only when a value other than "On" was saved; with nothing saved it is not
    // paused.
    Audio::setPaused(keys::SoundStatus.saved() && keys::SoundStatus.get() != "On");
}

std::string Leaderboards::listedName(const std::string& name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t from = i;
        const std::optional<char32_t> cp = decodeUtf8(name, i);
        if (!cp || *cp < 0x20 || *cp == 0x7F) continue;  // no odd bytes or control characters
        if (out.size() + (i - from) > kMaxNameBytes - kIdNumberBytes) break;
        out.append(name, from, i - from);
    }
    return out;
}

void Leaderboards::SaveIdentity(const std::string& name, const std::string& accountId) {
    const std::string listed = listedName(name);
    keys::PlayerName.set(name);
    keys::PlayerID.set(listed + std::to_string(Random::range(1000, 999999)));
    if (!accountId.empty()) keys::LeaderboardID.set(accountId);
    playerId();
    if (listed.size() < name.size() && listed == name.substr(0, listed.size()))
        Services::device().toast("Your name is too long for the top list; it shows as \"" + listed +
                                 "\"");
}

void Leaderboards::GetSetScores() {
    if (!keys::PlayerID.saved()) return;
    startSequence(SetScores());
    if (playerName) playerName->text = keys::PlayerID.get();
    if (playerScore) playerScore->text = std::to_string(keys::Coins.get());
}

Sequence Leaderboards::SetScores() {
    HttpOptions options;
    options.maxBodyBytes = kMaxReplyBytes;
    // Success or not, only completion matters: the list is fetched either way.
    // The id and the name ride as query values, which older servers ignore. An entry under
    // the account's id is written with the account's session; signed out, it waits for the
    // next sign-in.
    HttpHeaders headers;
    const auto session = Services::social().currentAccessToken();
    if (session && session->userId == playerId())
        headers.emplace("Authorization", "Bearer " + session->tokenString);
    auto add = Services::http().get(
        serverAddress + "/lb/" + encodeSegment(privateKey) + "/add/" +
            encodeSegment(keys::PlayerID.get()) + "/" + std::to_string(keys::Coins.get()) +
            "?player=" + encodeSegment(playerId()) +
            "&name=" + encodeSegment(listedName(keys::PlayerName.get())),
        headers, options);
    co_await add;
    startSequence(GetScores());
}

Sequence Leaderboards::GetScores() {
    HttpOptions options;
    options.maxBodyBytes = kMaxReplyBytes;
    auto list = Services::http().get(serverAddress + "/lb/" + encodeSegment(publicKey) +
                                         "/xml/10?player=" + encodeSegment(playerId()),
                                     {}, options);
    co_await list;
    log::info("Connecting to server");
    if (!list->response().ok()) {
        log::error("Connection Error");
        co_return;
    }
    log::info("Reading File");
    fillRows(list->response().body);
}

bool Leaderboards::fillRows(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) {
        log::error("Leaderboard reply is not well-formed XML; the rows stay as they were");
        return false;
    }
    std::size_t names = 0, scores = 0;
    for (const pugi::xpath_node& found : doc.select_nodes("//entry")) {
        const bool own = found.node().attribute("you").as_bool();
        for (pugi::xml_node child : found.node().children()) {
            if (child.type() != pugi::node_element) continue;
            if (std::string_view(child.name()) == "name") {
                colourRow(playerNames, names, own ? ownRowColour : rowColour);
                setRow(playerNames, names++, readableText(child.text().get()));
            } else if (std::string_view(child.name()) == "score") {
                colourRow(playerScores, scores, own ? ownRowColour : rowColour);
                setRow(playerScores, scores++, child.text().get());
            }
        }
    }
    return true;
}

}  // namespace hs
