#include "scenes/menu_scene.hpp"

#include "scenes/assets.hpp"

#include <fmt/format.h>

#include "ads/ads_manager.hpp"
#include "characters/camera_target.hpp"
#include "frontend/audio_controller.hpp"
#include "frontend/character_material.hpp"
#include "frontend/gui_character_selection.hpp"
#include "frontend/gui_mode_selection.hpp"
#include "frontend/gui_settings.hpp"
#include "frontend/gui_share.hpp"
#include "frontend/gui_stats.hpp"
#include "frontend/gui_store.hpp"
#include "frontend/main_menu_gui.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/label.hpp"
#include "scenes/character_templates.hpp"
#include "scenes/scene_data_error.hpp"
#include "scenes/screen_files.hpp"
#include "scenes/social_screens.hpp"
#include "scenes/world_objects.hpp"
#include "social/facebook_script.hpp"
#include "web/check_for_update.hpp"
#include "web/gui_leaderboard.hpp"
#include "web/leaderboards.hpp"
#include "web/version_manager.hpp"

namespace hs {

namespace {

constexpr int kConnectionManagerViewId = 1;
constexpr const char* kDioramaWorld = "jungle";
constexpr float kClearing = 400;  // metres across: its rim lies in the fog

// The texts of assets/menu/menu.json, written into the labels laid out for them.
struct ContentText {
    const char* path;
    std::string MenuContent::*text;
};
constexpr ContentText kContentTexts[] = {
    {"MenuCanvas/MainPanel/TitleLabel", &MenuContent::title},
    {"MenuCanvas/StorePanel/StorePanelPackage01Text", &MenuContent::package01Text},
    {"MenuCanvas/StorePanel/StorePanelPackage02Text", &MenuContent::package02Text},
    {"MenuCanvas/CharacterStorePanel/CharacterStorePanelPackage01Text",
     &MenuContent::package01Text},
    {"MenuCanvas/CharacterStorePanel/CharacterStorePanelPackage02Text",
     &MenuContent::package02Text},
    {"MenuCanvas/QuitPanel/QuitPanelText", &MenuContent::quitText},
    {"MenuCanvas/PrivacyPanel/PrivacyPanelText", &MenuContent::privacyText},
    {"MenuCanvas/MoreGamesPanel/MoreGamesPanelText", &MenuContent::moreGamesText},
    {"MenuCanvas/RateUsPanel/RateUsPanelText", &MenuContent::rateUsText},
    {"MenuCanvas/SharePanel/SharePanelText", &MenuContent::shareDialogText},
    {"MenuCanvas/WarningDialogue/WarningText", &MenuContent::warningText},
};
constexpr const char* kCreditsLine = "MenuCanvas/CreditsPanel/CreditsLine{:02}";

Label& labelAt(const ScreenLayout::Built& built, const std::string& path) {
    Label* label = built.at(path).getComponent<Label>();
    if (!label) throw SceneDataError("menu screen: " + path + ": not a label");
    return *label;
}

void writeContent(const ScreenLayout::Built& built, const MenuContent& c) {
    for (const ContentText& t : kContentTexts) labelAt(built, t.path).text = c.*t.text;
    for (std::size_t i = 0; i < c.credits.size(); ++i) {
        const std::string path = fmt::format(kCreditsLine, i + 1);
        if (!built.objects.count(path))
            throw SceneDataError(fmt::format("{}: credits: {} lines, the credits panel holds {}",
                                             c.menuFile, c.credits.size(), i));
        labelAt(built, path).text = c.credits[i];
    }
}

GameObject& figure(Scene& scene, const MenuContent& c, const std::string& name, int model,
                   GameObject* parent, Vec3 position, float yaw) {
    GameObject& o = scene.create(name, parent);
    o.transform().setPositionAndRotation(position, Quat::euler({0, yaw, 0}));
    auto& f = o.addComponent<FigureRenderer>();
    f.build = c.models[model - 1].build;
    f.height = c.models[model - 1].height;
    bindCharacterPoses(f);
    auto material = c.charactersError.empty()
                        ? CharacterMaterial::sharedWithSavedSkin(model, c.models[model - 1].skins)
                        : CharacterMaterial::shared(model);
    material->use(f);
    return o;
}

// The characters stand in a jungle clearing, the world they play in.
void stage(Scene& scene, const MenuContent& c) {
    GameObject& cameraObject = scene.create("MenuCamera");
    cameraObject.tag = "MainCamera";
    cameraObject.transform().setPosition({0, 1.4f, 5.5f});
    cameraObject.transform().lookAt({0, 1.0f, 0});
    cameraObject.addComponent<Camera>().fieldOfView = 45;
    GameObject& sun = scene.create("Sun");
    // From over the camera's shoulder, so the characters are lit from the front.
    sun.transform().setEulerAngles({45, 150, 0});
    sun.addComponent<DirectionalLight>();
    buildSkyOf(scene, kDioramaWorld);
    GameObject& stage = scene.create("Stage");
    auto& lawn = stage.addComponent<ShapeRenderer>();
    lawn.shape = ShapeRenderer::Shape::Cylinder;
    lawn.size = {kClearing, 0.2f, kClearing};
    lawn.offset = {0, -0.1f, 0};
    lawn.material.colors["base"] = groundColorOf(kDioramaWorld);
    buildScenery(scene, c.diorama, kDioramaWorld);
    GameObject& musicObject = scene.create("BackgroundMusic");
    auto& music = musicObject.addComponent<AudioSource>();
    music.clip = "music";
    music.loop = true;
    music.playOnAwake = true;
    musicObject.addComponent<AudioController>();
}

// The characters of the selection carousel on the turntable, each with its skins.
void selectionFigures(Scene& scene, const MenuContent& c, GUI_CharacterSelection& selection,
                      GameObject& selectionCharacters) {
    for (int i = 0; i < GUI_CharacterSelection::kCount; ++i) {
        const int model = GUI_CharacterSelection::kModelOf[i];
        GameObject& display = figure(scene, c, GUI_CharacterSelection::ownershipKey(i), model,
                                     &selectionCharacters, {0, 0, 0}, 0);
        auto& animator = display.addComponent<Animator>();
        animator.defineTrigger("BoyEmo_1");
        animator.defineTrigger("GirlEmo_1");
        selection.characters[i] = &display;
        selection.characterAnimators[i] = &animator;
        selection.characterPrices[i] = c.characterPrices[i];
        selection.characterNames[i] = c.models[model - 1].displayName;
        // Each skin's button wears that skin's shirt.
        for (int skin = 1; skin <= 3; ++skin)
            if (Transform* b = selection.characterColors[i]->transform().find(
                    fmt::format("Character{:02}Skin{:02}Button", model, skin)))
                b->gameObject().getComponent<Button>()->color =
                    c.models[model - 1].skins[skin - 1].color("shirt");
        selection.materialOf(model) = CharacterMaterial::shared(model);
        selection.texturesOf(model) = c.models[model - 1].skins;
    }
    selectionCharacters.setActive(false);
}

// What the screens' behaviours hold besides their widgets.
void configure(const ScreenLayout::Built& built, const MenuContent& c) {
    auto& settings = built.behaviour<GUI_Settings>("GUI_Settings");
    settings.volumeOn = "volume_on";
    settings.volumeOff = "volume_off";
    settings.musicOn = "music_on";
    settings.musicOff = "music_off";
    settings.vibrationOn = "vibration_on";
    settings.vibrationOff = "vibration_off";
    auto& stats = built.behaviour<GUI_Stats>("GUI_Stats");
    stats.boy = "avatar_boy";
    stats.girl = "avatar_girl";
    auto& sharer = built.behaviour<GUI_Share>("GUI_Share");
    sharer._subject = c.shareSubject;
    sharer._text = c.shareText;
    // The character selection's store dialog shows the main menu's store.
    auto& store = built.behaviour<GUI_Store>("GUI_Store");
    const std::string other = "MenuCanvas/CharacterStorePanel/CharacterStorePanel";
    store.alsoShownIn.push_back({&labelAt(built, other + "Coins"),
                                 &labelAt(built, other + "Package01Timer"),
                                 &labelAt(built, other + "Package02Timer")});
    configureSocialControls(built.behaviour<FacebookScript>("FacebookScript"),
                            built.behaviour<Leaderboards>("Leaderboards"));
}

}  // namespace

MenuScene::MenuScene()
    : menuFile_(assetPath("menu/menu.json")),
      charactersFile_(assetPath("characters/characters.json")) {}

// May be called ahead of build to do the file reading early; build calls it itself otherwise. The
// flag is set after loading, so if the menu file throws, the scene stays unprepared and the next
// build tries again. Once loaded, the content is kept and reused by later builds.
void MenuScene::prepare() {
    content_ = loadMenuContent(menuFile_, charactersFile_);
    prepared_ = true;
}

// The 3D stage and the behaviours that switch between the screens are made here; the screens
// themselves are assets/screens/menu.json.
void MenuScene::build(Scene& scene) {
    if (!prepared_) prepare();
    const MenuContent& c = content_;
    if (!c.charactersError.empty())
        log::error("Menu characters shown without their skins: " + c.charactersError);
    const auto layout = screenLayout("menu.json");

    stage(scene, c);
    // The figures stand on a turntable, the camera target that a drag across them turns.
    GameObject& turntable = scene.create("CharacterTurntable");
    turntable.addComponent<CameraTarget>();
    GameObject& mainmenuCharacters = scene.create("MainMenuCharacters", &turntable);
    figure(scene, c, "MenuBoy", 1, &mainmenuCharacters, {-1.7f, 0, 0}, 20);
    figure(scene, c, "MenuGirl", 4, &mainmenuCharacters, {1.7f, 0, 0}, -20);
    GameObject& selectionCharacters = scene.create("SelectionCharacters", &turntable);

    scene.create("AdsManager").addComponent<AdsManager>();
    cloudHandler(scene);
    auto& menu = scene.create("MainMenuGUI").addComponent<MainMenuGUI>();
    auto& selection = scene.create("CharacterSelection").addComponent<GUI_CharacterSelection>();
    auto& mode = scene.create("ModeSelection").addComponent<GUI_ModeSelection>();
    // The connection manager's identity is fixed in the scene, so "LoadScene" finds it on
    // every client.
    GameObject& connection = scene.create("ConnectAndJoinRandom");
    connection.addComponent<NetworkIdentity>().viewId = kConnectionManagerViewId;
    connection.addComponent<ConnectAndJoinRandom>();
    mode.hideDescription = c.enemyAIText;
    mode.seekDescription = c.enemyAISeekText;
    menu.moreGamesLink = c.moreGamesLink;
    menu.rateusLink = c.rateusLink;
    menu.privacyLink = c.privacyLink;
    auto& leaderboard = scene.create("Leaderboards").addComponent<Leaderboards>();
    auto& leaderboardScreen = scene.create("GUI_Leaderboard").addComponent<GUI_Leaderboard>();
    leaderboardScreen.LeaderboardScript = &leaderboard;
    // The update prompt; its version manager lives for the whole run, made by the first menu.
    if (!VersionManager::exists()) scene.create("VersionManager").addComponent<VersionManager>();
    auto& prompt = scene.create("CheckForUpdate").addComponent<CheckForUpdate>();

    const ScreenLayout::Built built =
        layout->build(scene, {&menu, &selection, &mode, &leaderboardScreen, &leaderboard, &prompt});
    writeContent(built, c);
    configure(built, c);
    selectionFigures(scene, c, selection, selectionCharacters);
    menu.mainmenuCharacters = &mainmenuCharacters;
    menu.selectionCharacters = &selectionCharacters;
    selection.mainmenuCharacters = &mainmenuCharacters;
    selection.selectionCharacters = &selectionCharacters;
    selection.mainMenuGuiInstance = &menu;
    layout->logMiswired(built);
}

}  // namespace hs
