// The layout loader refuses a bad screen file before building anything, naming the file, the
// widget's path and the problem, as the scene loader does (the game exits with code 2).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "app_free_runtime.hpp"
#include "frontend/front_fixture.hpp"
#include "match/game_manager.hpp"
#include "platform/ui/label.hpp"
#include "scenes/assets.hpp"
#include "scenes/scene_data_error.hpp"
#include "scenes/screen_files.hpp"
#include "scenes/screen_layout.hpp"
#include "text_edits.hpp"

namespace hs {
namespace {

using test::readText;
using test::replaced;

struct BadFile {
    const char* what;
    std::string text;
    std::string problem;  // "PATH: PROBLEM" after the file's name
};

TEST(ScreenFiles, BadLayoutFilesAreRefusedNamingThePathAndTheProblem) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("hs-screens-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string hud = readText(assetPath("screens/hud.json"));
    const std::string booButton = R"("name": "BooButton",)";
    const std::string booHandler = R"("handler": "GameManager.BooButton")";
    const std::string booFiller = R"("GameManager.booFiller": "MatchHud/BooPanel/BooFiller",)";
    const BadFile cases[] = {
        {"not JSON", hud.substr(0, hud.size() / 2), "not valid JSON"},
        {"unknown kind",
         replaced(hud, R"("kind": "joystick", "box")", R"("kind": "slider", "box")"),
         R"(MatchHud/MovementJoystick.kind: unknown kind "slider")"},
        {"unknown widget field", replaced(hud, booButton, booButton + R"( "colour": [1, 0, 0],)"),
         R"(MatchHud/BooPanel/BooButton: unknown field "colour")"},
        {"handler no class has", replaced(hud, booHandler, R"("handler": "GameManager.ShoutBoo")"),
         R"(MatchHud/BooPanel/BooButton.handler: GameManager has no handler "ShoutBoo")"},
        {"handler of a class not on the screen",
         replaced(hud, booHandler, R"("handler": "MainMenuGUI.PlayGameButton")"),
         R"(BooButton.handler: no behaviour of class "MainMenuGUI" is on this screen)"},
        {"button without a handler", replaced(hud, booHandler + ",", ""),
         "MatchHud/BooPanel/BooButton.handler: missing"},
        {"picture that does not exist",
         replaced(hud, R"("sprite": "button_pause")", R"("sprite": "button_paws")"),
         R"(MatchHud/PauseButton.sprite: no picture "button_paws" exists)"},
        {"field bound twice", replaced(hud, booFiller, booFiller + booFiller),
         "GameManager.booFiller: given twice"},
        {"field bound not at all", replaced(hud, booFiller, ""),
         "bind.GameManager.booFiller: not bound"},
        {"field the class does not have",
         replaced(hud, R"("GameManager.booFiller")", R"("GameManager.booFilter")"),
         R"(bind.GameManager.booFilter: GameManager has no field "booFilter")"},
        {"field bound to a widget of another kind",
         replaced(hud, R"("MatchHud/BooPanel/BooFiller")", R"("MatchHud/LevelTimerLabel")"),
         R"(bind.GameManager.booFiller: "MatchHud/LevelTimerLabel" is a label, not a picture)"},
        {"field bound to no widget",
         replaced(hud, R"("MatchHud/BooPanel/BooFiller")", R"("MatchHud/BooFiller")"),
         R"(bind.GameManager.booFiller: no widget at "MatchHud/BooFiller")"},
        {"two widgets at one path",
         replaced(hud, R"("name": "BooFillerBack")", R"("name": "BooFiller")"),
         "MatchHud/BooPanel/BooFiller: two widgets have this path"},
        {"overlapping a sibling that is not there",
         replaced(hud, booButton, booButton + R"( "overlaps": "BooFillerBak",)"),
         R"(MatchHud/BooPanel/BooButton.overlaps: no sibling "BooFillerBak")"},
        {"overlapping itself in a list",
         replaced(hud, booButton, booButton + R"( "overlaps": ["BooFiller", "BooButton"],)"),
         R"(MatchHud/BooPanel/BooButton.overlaps: no sibling "BooButton")"},
        {"overlapping no sibling at all",
         replaced(hud, booButton, booButton + R"( "overlaps": [],)"),
         "MatchHud/BooPanel/BooButton.overlaps: expected a sibling's name or a list of them"},
        {"a backdrop that is not a flag",
         replaced(hud, booButton, booButton + R"( "backdrop": "yes",)"),
         "MatchHud/BooPanel/BooButton.backdrop: expected true or false"},
        {"a back button outside a modal panel",
         replaced(hud, booButton, booButton + R"( "back": true,)"),
         "MatchHud/BooPanel/BooButton.back: not inside a modal panel"},
        {"two back buttons on one modal panel",
         replaced(hud, R"("name": "MenuButton",)", R"("name": "MenuButton", "back": true,)"),
         "has a back button already"},
        {"a back key on what is no button",
         replaced(hud, R"("name": "PauseTitle",)", R"("name": "PauseTitle", "back": true,)"),
         "only a button is pressed by the back key"},
        {"a behaviour placed twice",
         replaced(hud, R"("CatchBurst", "HiddenMark", "EndSummary"])",
                  R"("CatchBurst", "CatchBurst", "EndSummary"])"),
         "MatchHud.components: CatchBurst is on this screen already"},
    };
    for (const BadFile& c : cases) {
        SCOPED_TRACE(c.what);
        const auto file = (dir / "hud.json").string();
        std::ofstream(file) << c.text;
        try {
            ScreenLayout::load(file);
            ADD_FAILURE() << "accepted";
        } catch (const SceneDataError& e) {
            const std::string message = e.what();
            EXPECT_EQ(message.rfind(file + ": ", 0), 0u) << message;
            EXPECT_NE(message.find(c.problem), std::string::npos) << message;
        }
    }
    std::filesystem::remove_all(dir);
}

TEST(ScreenFiles, TheShippedScreensLoad) {
    int files = 0;
    for (const auto& file : std::filesystem::directory_iterator(assetPath("screens")))
        if (file.path().extension() == ".json") {
            ++files;
            EXPECT_NO_THROW(ScreenLayout::load(file.path().string())) << file.path();
        }
    EXPECT_GE(files, 6);  // menu, hud, tutorial, social, overlays, replay
}

// Whoever lays out a screen edits its file in the screens directory and sees the change the
// next time the screen is built; an unchanged file is not read again.
TEST(ScreenFiles, AChangedFileIsReadAgainWhenItsScreenIsNextBuilt) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("hs-screens-dir-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string hud = readText(assetPath("screens/hud.json"));
    std::ofstream(dir / "hud.json") << hud;
    setScreensDirectory(dir);
    const auto first = screenLayout("hud.json");
    EXPECT_EQ(screenLayout("hud.json"), first) << "read again though unchanged";

    std::ofstream(dir / "hud.json") << replaced(hud, R"("text": "Paused")", R"("text": "Halt")");
    std::filesystem::last_write_time(
        dir / "hud.json",
        std::filesystem::last_write_time(dir / "hud.json") + std::chrono::seconds(1));
    const auto second = screenLayout("hud.json");
    EXPECT_NE(second, first);
    test::Runtime rt;
    Label* title = nullptr;
    rt.engine.addScene(0, "Screens", [&] {
        return std::make_unique<test::BuiltScene>([&](Scene& scene) {
            GameManager& match = scene.create("GameManager").addComponent<GameManager>();
            const auto built = second->build(scene, {&match});
            title = built.at("MatchHud/PausePanel/PauseTitle").getComponent<Label>();
        });
    });
    ASSERT_TRUE(rt.engine.openScene(0));
    EXPECT_EQ(title->text, "Halt");

    setScreensDirectory(assetsDirectory() / "screens");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace hs
