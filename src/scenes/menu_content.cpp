#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <fstream>
#include <stdexcept>

#include "characters/character_catalog.hpp"
#include "platform/json_reader.hpp"
#include "scenes/menu_scene.hpp"
#include "scenes/scene_data_error.hpp"

namespace hs {

namespace {

using json = nlohmann::json;

json parse(const std::string& file) {
    std::ifstream in(file);
    if (!in) throw SceneDataError(file + ": cannot be read");
    // With its third argument false, the parser reports malformed text as a discarded value
    // instead of throwing its own exception type. The next line turns that into a SceneDataError,
    // the one type that loadMenuContent catches.
    json j = json::parse(in, nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw SceneDataError(file + ": not a JSON object");
    return j;
}

[[noreturn]] void fail(const std::string& file, const std::string& field, const std::string& why) {
    throw SceneDataError(file + ": " + field + ": " + why);
}

// Returns a reference into node, so the parsed document has to outlive the result. The contains
// test must come before the lookup: on a const object, operator[] with a missing key is undefined
// rather than an error.
const json& member(const json& node, const char* key, const std::string& file,
                   const std::string& path) {
    if (!node.is_object() || !node.contains(key)) fail(file, path + key, "missing");
    return node[key];
}

// The path argument is the prefix shown in messages and brings its own dot: "links." with the key
// "rateUs" reports "links.rateUs". An empty string passes as a text.
std::string text(const json& node, const char* key, const std::string& file,
                 const std::string& path = "") {
    const json& v = member(node, key, file, path);
    if (!v.is_string()) fail(file, path + key, "expected a text");
    return v.get<std::string>();
}

Color color(const json& node, const char* key, const std::string& file, const std::string& path) {
    const json& v = member(node, key, file, path);
    if (!v.is_array() || v.size() != 3) fail(file, path + key, "expected [r, g, b]");
    Color c;
    // Pairs array position with channel, so [1, 0.5, 0] gives r = 1, g = 0.5, b = 0. Alpha is not
    // read from the file and keeps the value a new Color has.
    float* parts[] = {&c.r, &c.g, &c.b};
    for (int i = 0; i < 3; ++i) {
        if (!v[i].is_number() || v[i].get<float>() < 0 || v[i].get<float>() > 1)
            fail(file, path + key, "colour components must be numbers from 0 to 1");
        *parts[i] = v[i].get<float>();
    }
    return c;
}

constexpr std::size_t kMaxDiorama = 80;

void readDiorama(const json& m, const std::string& file, MenuContent& c) {
    JsonReader list = JsonReader(m, file).child("diorama");
    if (const std::size_t n = list.size(); n > kMaxDiorama)
        list.fail("", fmt::format("has {} entries, at most {}", n, kMaxDiorama));
    const Ground area{};  // the menu's stage: a jungle clearing
    for (std::size_t i = 0, n = list.size(); i < n && list.ok(); ++i)
        c.diorama.push_back(readObstacle(list.item(i), area));
    if (!list.ok()) throw SceneDataError(list.error());
}

}  // namespace

void loadCharacters(MenuContent& c, const std::string& charactersFile);

MenuContent loadMenuContent(const std::string& menuFile, const std::string& charactersFile) {
    MenuContent c;
    c.menuFile = menuFile;
    const std::string& f = menuFile;
    json m = parse(f);
    c.title = text(m, "title", f);
    const json& links = member(m, "links", f, "");
    c.moreGamesLink = text(links, "moreGames", f, "links.");
    c.rateusLink = text(links, "rateUs", f, "links.");
    c.privacyLink = text(links, "privacy", f, "links.");
    const json& prices = member(m, "characterPrices", f, "");
    if (!prices.is_array() || prices.size() != 6)
        fail(f, "characterPrices", "expected six prices, one per carousel index");
    for (std::size_t i = 0; i < 6; ++i) {
        if (!prices[i].is_number_integer() || prices[i].get<long long>() < 0 ||
            prices[i].get<long long>() > 1000000000)
            fail(f, fmt::format("characterPrices[{}]", i), "expected a whole number of coins");
        c.characterPrices[i] = prices[i].get<int>();
    }
    const json& share = member(m, "share", f, "");
    c.shareSubject = text(share, "subject", f, "share.");
    c.shareText = text(share, "text", f, "share.");
    const json& dialogs = member(m, "dialogs", f, "");
    c.quitText = text(dialogs, "quit", f, "dialogs.");
    c.privacyText = text(dialogs, "privacy", f, "dialogs.");
    c.moreGamesText = text(dialogs, "moreGames", f, "dialogs.");
    c.rateUsText = text(dialogs, "rateUs", f, "dialogs.");
    c.shareDialogText = text(dialogs, "share", f, "dialogs.");
    c.warningText = text(dialogs, "warning", f, "dialogs.");
    const json& credits = member(m, "credits", f, "");
    if (!credits.is_array()) fail(f, "credits", "expected a list of lines");
    for (const json& line : credits) {
        if (!line.is_string()) fail(f, "credits", "every line is a text");
        c.credits.push_back(line.get<std::string>());
    }
    const json& store = member(m, "store", f, "");
    c.package01Text = text(store, "package01", f, "store.");
    c.package02Text = text(store, "package02", f, "store.");
    c.enemyAIText = text(m, "enemyAI", f);
    c.enemyAISeekText = text(m, "enemyAISeek", f);
    readDiorama(m, f, c);

    try {
        loadCharacters(c, charactersFile);
    } catch (const SceneDataError& e) {
        // The menu still works with plain figures; the gameplay scenes report the file too.
        c.charactersError = e.what();
    }
    return c;
}

void loadCharacters(MenuContent& c, const std::string& cf) {
    json chars = parse(cf);
    const json& players = member(chars, "players", cf, "");
    if (!players.is_array() || players.size() != 6)
        fail(cf, "players", "exactly 6 playable characters");
    for (std::size_t i = 0; i < 6; ++i) {
        std::string path = fmt::format("players[{}].", i);
        const json& p = players[i];
        std::string build = text(p, "build", cf, path);
        if (build != "boy" && build != "girl")
            fail(cf, path + "build", "expected \"boy\" or \"girl\"");
        MenuCharacter& model = c.models[i];
        model.displayName = text(p, "displayName", cf, path);
        model.build =
            build == "girl" ? FigureRenderer::Build::ChildInDress : FigureRenderer::Build::Child;
        const json& height = member(p, "height", cf, path);
        if (!height.is_number() || !(height.get<double>() >= 0.5 && height.get<double>() <= 3))
            fail(cf, path + "height", "expected a number of metres from 0.5 to 3");
        model.height = height.get<float>();
        const json& skins = member(p, "skins", cf, path);
        if (!skins.is_array() || skins.size() != 3) fail(cf, path + "skins", "exactly 3 skins");
        for (std::size_t s = 0; s < 3; ++s) {
            std::string skinPath = fmt::format("{}skins[{}].", path, s);
            Material& mat = model.skins[s];
            mat.name = fmt::format("Character{:02}Material{:02}", i + 1, s + 1);
            for (const char* slot : {"skin", "hair", "shirt", "trousers", "shoes"})
                mat.colors[slot] = color(skins[s], slot, cf, skinPath);
            JsonReader styles(skins[s], cf, skinPath.substr(0, skinPath.size() - 1));
            readSkinStyles(styles, mat);
            if (!styles.ok()) throw SceneDataError(styles.error());
        }
    }
}

}  // namespace hs
