#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "scenes/assets.hpp"
#include "scenes/menu_scene.hpp"
#include "scenes/scene_data_error.hpp"
#include "text_edits.hpp"

namespace hs {
namespace {

using test::readText;
using test::replaced;

// A menu file that is not valid is bad input (exit code 2 by the game), named with its field.
TEST(MenuContent, BadMenuFilesAreSceneDataErrorsNamingTheField) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("hs-menu-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string menu = readText(assetPath("menu/menu.json"));
    const std::string characters = assetPath("characters/characters.json");
    const std::pair<std::string, std::string> cases[] = {
        {"not JSON", menu.substr(0, menu.size() / 2)},
        {"title", replaced(menu, "\"title\"", "\"titel\"")},
        {"characterPrices", replaced(menu, "\"characterPrices\": [", "\"characterPrices\": [-5, ")},
        {"diorama[0].kind", replaced(menu, "{\"kind\": \"hut\"", "{\"kind\": \"castle\"")},
        {"diorama[0].position", replaced(menu, "[-8.5, 0, -14]", "[-8.5, 0, -1400]")},
        {"diorama", replaced(menu, "\"diorama\"", "\"dioramas\"")},
    };
    for (const auto& [field, text] : cases) {
        SCOPED_TRACE(field);
        const auto file = (dir / "menu.json").string();
        std::ofstream(file) << text;
        try {
            loadMenuContent(file, characters);
            ADD_FAILURE() << "accepted";
        } catch (const SceneDataError& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(file), std::string::npos) << message;
            if (field != "not JSON") {
                EXPECT_NE(message.find(field), std::string::npos) << message;
            }
        }
    }

    const std::string good = readText(characters);
    const std::pair<std::string, std::string> badCharacters[] = {
        {"players[0].build", replaced(good, "\"build\": \"boy\"", "\"build\": \"robot\"")},
        {"players[0].height", replaced(good, "\"height\": 1.75", "\"height\": -1.75")},
    };
    for (const auto& [field, text] : badCharacters) {
        SCOPED_TRACE(field);
        const auto file = (dir / "characters.json").string();
        std::ofstream(file) << text;
        const MenuContent content = loadMenuContent(assetPath("menu/menu.json"), file);
        EXPECT_NE(content.charactersError.find(field), std::string::npos)
            << content.charactersError;
    }
    std::filesystem::remove_all(dir);
}

TEST(MenuContent, TheShippedDioramaHoldsAHutTreesAndBushes) {
    const MenuContent c =
        loadMenuContent(assetPath("menu/menu.json"), assetPath("characters/characters.json"));
    auto count = [&](Obstacle::Kind k) {
        return std::count_if(c.diorama.begin(), c.diorama.end(),
                             [&](const Obstacle& o) { return o.kind == k; });
    };
    EXPECT_EQ(count(Obstacle::Kind::Hut), 1);
    EXPECT_GE(count(Obstacle::Kind::Tree), 10);
    EXPECT_GE(count(Obstacle::Kind::Bush), 4);
    // Behind the characters, none between them and the camera (at z = 5.5).
    for (const Obstacle& o : c.diorama) EXPECT_LT(o.position.z, -3) << obstacleKindName(o.kind);
}

}  // namespace
}  // namespace hs
