/*
 * Checks the character catalog loader against the shipped JSON file, first as it stands and then
 * in damaged copies. The copies are made from the shipped text at run time, so they differ from a
 * valid catalog just in the damaged spot. Each must fail to load with an error that names both the
 * file and the problem.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "characters/character_catalog.hpp"
#include "scenes/assets.hpp"

namespace hs {
namespace {

std::string shipped() {
    std::ifstream in(assetPath("characters/characters.json"));
    return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CharacterCatalog, ShippedFileHasSixCharactersWithThreeSkinsAndFiveOpponents) {
    std::string error;
    auto catalog = loadCharacterCatalog(assetPath("characters/characters.json"), error);
    ASSERT_TRUE(catalog) << error;
    ASSERT_EQ(catalog->players.size(), 6u);
    for (const CharacterLook& p : catalog->players) EXPECT_EQ(p.skins.size(), 3u) << p.name;
    // Pins the order within the file: index 3 is the fourth character and index 1 its second skin.
    EXPECT_EQ(catalog->players[3].skins[1].name, "Character04Material02");
    EXPECT_GE(catalog->opponents.size(), 5u);
}

TEST(CharacterCatalog, BadFilesAreRejectedNamingTheFileAndTheField) {
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    };
    // Changes the first match only. `from` must occur in the text: otherwise find gives npos and
    // replace throws std::out_of_range, so rewording the shipped file means updating these rows.
    auto replaced = [](std::string t, const std::string& from, const std::string& to) {
        t.replace(t.find(from), from.size(), to);
        return t;
    };
    const std::string good = shipped();
    const Case cases[] = {
        {"not_json", "{ \"body\": ", "not valid JSON"},
        {"renamed", replaced(good, "\"Character02\"", "\"Hero\""),
         "players[1].name: expected \"Character02\""},
        {"no_gravity", replaced(good, "\"gravity\": 20", "\"weight\": 20"),
         "body.gravity: missing"},
        {"bright", replaced(good, "\"skin\": [0.878", "\"skin\": [1.878"),
         "players[0].skins[0].skin"},
        {"nameless", replaced(good, "\"displayName\": \"Kofi\"", "\"displayName\": \"\""),
         "players[1].displayName"},
        {"bad_hair", replaced(good, "\"hairStyle\": \"cap\"", "\"hairStyle\": \"mohawk\""),
         "players[0].skins[1].hairStyle"},
        {"long_name",
         replaced(good, "\"displayName\": \"Omar\"", "\"displayName\": \"Omar the Magnificent\""),
         "opponents[2].displayName"},
    };
    auto dir = std::filesystem::temp_directory_path() / "hs-catalog-reject";
    std::filesystem::create_directories(dir);
    // Each case gets its own file name, so the path in the error shows which file was meant.
    for (const Case& c : cases) {
        auto file = dir / (std::string(c.name) + ".json");
        std::ofstream(file) << c.text;
        std::string error;
        EXPECT_FALSE(loadCharacterCatalog(file.string(), error)) << c.name;
        EXPECT_NE(error.find(file.string()), std::string::npos) << error;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

}  // namespace
}  // namespace hs
