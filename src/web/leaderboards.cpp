#include "web/leaderboards.hpp"

#include <pugixml.hpp>

#include "match/saved_keys.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"
#include "platform/services/services.hpp"
#include "web/web_settings.hpp"

namespace hs {

namespace {

constexpr int kPlaceholderRows = 8;
constexpr std::size_t kMaxReplyBytes = 256 * 1024;

void setRow(std::vector<Ref<Label>>& column, std::size_t row, const std::string& text) {
    if (row < column.size() && column[row]) column[row]->text = text;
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
    Audio::setPaused(keys::SoundStatus.saved() && keys::SoundStatus.get() != "On");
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
    auto add = Services::http().get(serverAddress + "/lb/" + encodeSegment(privateKey) + "/add/" +
                                        encodeSegment(keys::PlayerID.get()) + "/" +
                                        std::to_string(keys::Coins.get()),
                                    {}, options);
    co_await add;
    startSequence(GetScores());
}

Sequence Leaderboards::GetScores() {
    HttpOptions options;
    options.maxBodyBytes = kMaxReplyBytes;
    auto list = Services::http().get(serverAddress + "/lb/" + encodeSegment(publicKey) + "/xml/10",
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
        for (pugi::xml_node child : found.node().children()) {
            if (child.type() != pugi::node_element) continue;
            if (std::string_view(child.name()) == "name")
                setRow(playerNames, names++, child.text().get());
            else if (std::string_view(child.name()) == "score")
                setRow(playerScores, scores++, child.text().get());
        }
    }
    return true;
}

}  // namespace hs
