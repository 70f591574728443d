#include "scenes/menu_scene.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <tuple>

#include "ads/ads_manager.hpp"
#include "ads/native_ad.hpp"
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
#include "frontend/panel_drag_behavior.hpp"
#include "frontend/tween_filler.hpp"
#include "match/saved_keys.hpp"
#include "online/connect_and_join_random.hpp"
#include "platform/audio/audio.hpp"
#include "platform/log.hpp"
#include "platform/network/multiplayer.hpp"
#include "platform/saved_state.hpp"
#include "platform/ui/caption.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/ui_root.hpp"
#include "scenes/character_templates.hpp"
#include "scenes/social_screens.hpp"
#include "scenes/ui_builder.hpp"
#include "web/check_for_update.hpp"
#include "web/gui_leaderboard.hpp"
#include "web/leaderboards.hpp"
#include "web/version_manager.hpp"

namespace hs {

namespace {

constexpr int kConnectionManagerViewId = 1;
constexpr Color kHighlight{1, 1, 1, 0.9f};
constexpr Color kBadgeOwned{0.2f, 0.7f, 0.3f, 1};
constexpr Color kBadgeLocked{0.8f, 0.2f, 0.2f, 1};

Label* captionOf(Button& button) {
    Transform* t = button.transform().find(button.gameObject().name + "Text");
    return t ? t->gameObject().getComponent<Label>() : nullptr;
}

// An icon at the left of a flat button, its caption moved over to make room.
void withIcon(UiBuilder& ui, Button& button, const std::string& sprite) {
    const Rect r = button.rect();
    const float size = std::min(r.height() * 0.6f, 44.0f);
    ui.icon(button.gameObject().name + "Icon", button.gameObject(),
            {{0, 0.5f}, {size, size}, {size * 0.5f + 12, 0}}, sprite, {0.12f, 0.08f, 0.02f, 1});
    if (Label* caption = captionOf(button)) caption->offsetMin.x += size + 8;
}

// A coin beside a coin amount, to the left of the label's box; it shows while the amount does.
void coinBeside(UiBuilder& ui, Label& amount) {
    const float size = std::min({amount.rect().height(), amount.fontSize * 1.4f, 44.0f});
    ui.icon(amount.gameObject().name + "Coin", amount.gameObject(),
            {{0, 0.5f}, {size, size}, {-size / 2 - 6, 0}}, "coin")
        .gameObject()
        .addComponent<Caption>();
    amount.alignment = TextAlignment::Left;
}

// A flat button that gives coins ("+100"): the coin and the amount side by side in its middle.
void coinsButton(UiBuilder& ui, Button& button) {
    if (Label* amount = captionOf(button)) {
        amount->offsetMin.x = button.rect().width() / 2 - 16;
        coinBeside(ui, *amount);
    }
}

// A store dialog; `back` closes it in the way its opener expects. The first dialog carries
// the store; `shared` makes a further dialog show that same store.
GUI_Store& buildStore(UiBuilder& ui, GameObject& canvas, const std::string& name,
                      const MenuContent& c, Behaviour& backTarget, const std::string& back,
                      Ref<SlidePanel>& panelOut, GUI_Store* shared = nullptr) {
    SlidePanel& panel = ui.dialog(name, &canvas, 900, 520, "Free coins");
    panelOut = &panel;
    GameObject& o = panel.gameObject();
    GUI_Store& store = shared ? *shared : o.addComponent<GUI_Store>();
    GUI_Store::Labels labels;
    labels.playerCoins = &ui.label(name + "Coins", &o, {680, 430, 200, 50}, "0", 28);
    coinBeside(ui, *labels.playerCoins);
    ui.label(name + "Package01Text", &o, {40, 300, 400, 60}, c.package01Text, 22);
    coinsButton(ui, ui.button(name + "Package01", &o, {90, 200, 300, 80}, "+100", store,
                              "PurhasePackage01"));
    auto& timer1 = ui.label(name + "Package01Timer", &o, {90, 130, 300, 50}, "00:07", 30);
    timer1.setEnabled(false);
    labels.package01Timer = &timer1;
    ui.label(name + "Package02Text", &o, {460, 300, 400, 60}, c.package02Text, 22);
    coinsButton(ui, ui.button(name + "Package02", &o, {510, 200, 300, 80}, "+350", store,
                              "PurchasePackage02"));
    auto& timer2 = ui.label(name + "Package02Timer", &o, {510, 130, 300, 50}, "00:15", 30);
    timer2.setEnabled(false);
    labels.package02Timer = &timer2;
    ui.button(name + "Back", &o, {350, 30, 200, 60}, "Back", backTarget, back);
    if (shared) {
        store.alsoShownIn.push_back(labels);
    } else {
        store.playerCoins = labels.playerCoins;
        store.package01Timer = labels.package01Timer;
        store.package02Timer = labels.package02Timer;
    }
    return store;
}

// A dialog with a text and Yes and No buttons.
SlidePanel& yesNoDialog(UiBuilder& ui, GameObject& canvas, const std::string& name,
                        const std::string& title, const std::string& text, Behaviour& yesTarget,
                        const std::string& yes, Behaviour& noTarget, const std::string& no,
                        Box textBox = {40, 180, 720, 150}) {
    SlidePanel& panel = ui.dialog(name, &canvas, 800, 460, title);
    GameObject& o = panel.gameObject();
    ui.label(name + "Text", &o, textBox, text, 26);
    ui.button(name + "Yes", &o, {140, 40, 220, 70}, "Yes", yesTarget, yes);
    ui.button(name + "No", &o, {440, 40, 220, 70}, "No", noTarget, no);
    return panel;
}

// A single-line text field in a box of its parent.
InputField& textField(UiBuilder& ui, const std::string& name, GameObject& parent, Box box,
                      const std::string& placeholder, std::size_t limit) {
    auto& field = ui.object(name, &parent).addComponent<InputField>();
    field.anchorMin = field.anchorMax = {0, 0};
    field.offsetMin = {box.x, box.y};
    field.offsetMax = {box.x + box.w, box.y + box.h};
    field.placeholder = placeholder;
    field.characterLimit = limit;
    return field;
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

// What every screen's builder shares: the scene, its canvas and the three behaviours that
// switch between the screens.
struct Menu {
    Scene& scene;
    UiBuilder& ui;
    const MenuContent& c;
    GameObject& canvas;
    MainMenuGUI& menu;
    GUI_CharacterSelection& selection;
    GUI_ModeSelection& mode;
    GameObject& mainmenuCharacters;
    GameObject& selectionCharacters;
};

void stage(Scene& scene) {
    GameObject& cameraObject = scene.create("MenuCamera");
    cameraObject.tag = "MainCamera";
    cameraObject.transform().setPosition({0, 1.4f, 5.5f});
    cameraObject.transform().lookAt({0, 1.0f, 0});
    cameraObject.addComponent<Camera>().fieldOfView = 45;
    GameObject& sun = scene.create("Sun");
    // From over the camera's shoulder, so the characters are lit from the front.
    sun.transform().setEulerAngles({45, 150, 0});
    sun.addComponent<DirectionalLight>();
    scene.create("Sky").addComponent<SkyAndFog>();
    GameObject& stage = scene.create("Stage");
    auto& lawn = stage.addComponent<ShapeRenderer>();
    lawn.shape = ShapeRenderer::Shape::Cylinder;
    lawn.size = {9, 0.2f, 9};
    lawn.offset = {0, -0.1f, 0};
    lawn.material.colors["base"] = {0.36f, 0.62f, 0.26f, 1};
    GameObject& musicObject = scene.create("BackgroundMusic");
    auto& music = musicObject.addComponent<AudioSource>();
    music.clip = "music";
    music.loop = true;
    music.playOnAwake = true;
    musicObject.addComponent<AudioController>();
}

FadePanel& mainScreen(Menu& m) {
    UiBuilder& ui = m.ui;
    FadePanel& mainPanel = ui.fadePanel("MainPanel", &m.canvas, 1);
    GameObject& mp = mainPanel.gameObject();
    ui.label("TitleLabel", &mp, {290, 570, 700, 110}, m.c.title, 72);
    // Play first and largest; the store and settings next; the rest small along the bottom.
    Button& play =
        ui.button("PlayButton", &mp, {460, 250, 360, 120}, "PLAY", m.menu, "PlayGameButton");
    withIcon(ui, play, "icon_play");
    withIcon(ui, ui.button("StoreButton", &mp, {400, 150, 230, 76}, "Store", m.menu, "StoreButton"),
             "icon_store");
    withIcon(
        ui,
        ui.button("SettingsButton", &mp, {650, 150, 230, 76}, "Settings", m.menu, "SettingsButton"),
        "icon_settings");
    float x = 116;
    auto row = [&](const std::string& name, const std::string& text, const std::string& handlerName,
                   const char* icon) {
        Button& b = ui.button(name, &mp, {x, 30, 200, 56}, text, m.menu, handlerName);
        withIcon(ui, b, icon);
        if (Transform* t = b.transform().find(name + "Text"))
            t->gameObject().getComponent<Label>()->fontSize = 22;
        x += 212;
    };
    row("ShareButton", "Share", "ShareGameButton", "icon_share");
    row("RateUsButton", "Rate us", "RateUsButton", "icon_star");
    row("MoreGamesButton", "More games", "MoreGamesButton", "icon_apps");
    row("PrivacyButton", "Privacy", "PrivacyPolicyButton", "icon_policy");
    row("CreditsButton", "Credits", "CreditsButton", "icon_info");
    withIcon(ui,
             ui.button("QuitButton", &mp, {1120, 636, 130, 64}, "Quit", m.menu, "QuitGameButton"),
             "icon_quit");
    return mainPanel;
}

// The top-list panel and its leaderboard client; the main menu's button that opens it.
GUI_Leaderboard& leaderboardScreen(Menu& m, GameObject& mainPanel) {
    UiBuilder& ui = m.ui;
    auto& client = m.scene.create("Leaderboards").addComponent<Leaderboards>();
    auto& gui = m.scene.create("GUI_Leaderboard").addComponent<GUI_Leaderboard>();
    gui.LeaderboardScript = &client;
    FadePanel& panel = ui.fadePanel("LeaderboardPanel", &m.canvas, 0, {0.08f, 0.12f, 0.22f, 0.96f});
    panel.modal = true;
    GameObject& lp = panel.gameObject();
    ui.label("LeaderboardTitle", &lp, {340, 620, 600, 70}, "Top players", 44);
    constexpr int kRows = 10;
    for (int row = 0; row < kRows; ++row) {
        const float y = 560 - row * 44.0f;
        const std::string n = std::to_string(row + 1);
        ui.label("LeaderboardRank" + n, &lp, {300, y, 60, 40}, n + ".", 26);
        Label& name = ui.label("LeaderboardName" + n, &lp, {370, y, 420, 40}, "", 26);
        name.alignment = TextAlignment::Left;
        client.playerNames.push_back(&name);
        Label& score = ui.label("LeaderboardScore" + n, &lp, {830, y, 150, 40}, "", 26);
        coinBeside(ui, score);
        client.playerScores.push_back(&score);
    }
    ui.label("LeaderboardYou", &lp, {300, 100, 100, 40}, "You", 26);
    client.playerName = &ui.label("LeaderboardPlayerName", &lp, {400, 100, 390, 40}, "", 26);
    client.playerName->alignment = TextAlignment::Left;
    client.playerScore = &ui.label("LeaderboardPlayerScore", &lp, {830, 100, 150, 40}, "", 26);
    coinBeside(ui, *client.playerScore);
    ui.button("LeaderboardBackButton", &lp, {540, 24, 200, 64}, "Back", gui,
              "LeaderboardBackButton");
    gui.leaderboardPanel = &panel;
    withIcon(ui,
             ui.button("LeaderboardButton", &mainPanel, {1060, 150, 200, 76}, "Top list", gui,
                       "LeaderboardButton"),
             "icon_star");
    // The player's avatar on the main menu; SetAvatar switches one on.
    for (auto [name, sprite, target] :
         {std::tuple{"MenuAvatarBoy", "avatar_boy", &gui.menuAvatarBoy},
          std::tuple{"MenuAvatarGirl", "avatar_girl", &gui.menuAvatarGirl}}) {
        Picture& avatar = ui.picture(name, &mainPanel, {30, 600, 96, 96}, {1, 1, 1, 1}, sprite);
        avatar.gameObject().setActive(false);
        *target = &avatar.gameObject();
    }
    return gui;
}

// The first-time name entry: a typed name and a boy or girl avatar, on EnterNamePanel.
void enterNameScreen(Menu& m, GUI_Leaderboard& gui, FadePanel& enterName) {
    UiBuilder& ui = m.ui;
    GameObject& ep = enterName.gameObject();
    ui.label("EnterNameTitle", &ep, {20, 270, 340, 50}, "Who is playing?", 32);
    InputField& field =
        textField(ui, "PlayerNameInput", ep, {30, 205, 320, 56}, "Tap to enter name", 16);
    field.bindEndEdit(gui, "NameEdited");
    gui.nameInput = &field;
    Label& written = ui.label("EnteredNameLabel", &ep, {30, 205, 320, 56}, field.placeholder, 28);
    written.setEnabled(false);  // the field shows the text; this holds what it wrote
    gui.playerNameLabel = &written;
    for (auto [name, sprite, handlerName, x, mark] :
         {std::tuple{"AvatarBoy", "avatar_boy", "AvatarSelect_Boy", 70.0f, &gui.avatarBoy},
          std::tuple{"AvatarGirl", "avatar_girl", "AvatarSelect_Girl", 210.0f, &gui.avatarGirl}}) {
        Picture& selected = ui.picture(std::string(name) + "Selected", &ep, {x - 6, 84, 112, 112},
                                       {1, 0.85f, 0.2f, 1});
        selected.gameObject().setActive(false);
        *mark = &selected.gameObject();
        ui.picture(std::string(name) + "Picture", &ep, {x, 90, 100, 100}, {1, 1, 1, 1}, sprite);
        ui.button(std::string(name) + "Button", &ep, {x, 90, 100, 100}, "", gui, handlerName);
    }
    ui.button("ContinueButton", &ep, {100, 16, 180, 60}, "Continue", gui, "ContinueButton");
    gui.thisPanel = &enterName;
}

// The update prompt; its version manager lives for the whole run, made by the first menu.
void updateDialog(Menu& m) {
    if (!VersionManager::exists()) m.scene.create("VersionManager").addComponent<VersionManager>();
    auto& prompt = m.scene.create("CheckForUpdate").addComponent<CheckForUpdate>();
    prompt.VersionUpdatePanel =
        &yesNoDialog(m.ui, m.canvas, "VersionUpdatePanel", "Update available",
                     "A new version of the game is out. Update now?", prompt, "CheckVersionYes",
                     prompt, "CheckVersionLater");
}

FadePanel& characterSelectionScreen(Menu& m) {
    UiBuilder& ui = m.ui;
    GUI_CharacterSelection& selection = m.selection;
    FadePanel& charPanel = ui.fadePanel("CharacterSelectionPanel", &m.canvas, 0);
    GameObject& cp = charPanel.gameObject();
    ui.label("CharacterSelectionTitle", &cp, {390, 630, 500, 70}, "Choose your character", 36);
    selection.coinsLabel = &ui.label("CoinsLabel", &cp, {1060, 640, 200, 60}, "0", 30);
    coinBeside(ui, *selection.coinsLabel);
    ui.button("PreviousButton", &cp, {60, 320, 120, 90}, "<", selection, "PreviousButton");
    ui.button("NextButton", &cp, {1100, 320, 120, 90}, ">", selection, "NextButton");
    auto& owned = ui.picture("PurchasedBadge", &cp, {850, 470, 160, 44}, kBadgeOwned);
    ui.label("PurchasedBadgeText", &owned.gameObject(), {0, 0, 160, 44}, "OWNED", 22)
        .gameObject()
        .addComponent<Caption>();
    auto& locked = ui.picture("LockedBadge", &cp, {850, 470, 160, 44}, kBadgeLocked);
    ui.label("LockedBadgeText", &locked.gameObject(), {0, 0, 160, 44}, "LOCKED", 22)
        .gameObject()
        .addComponent<Caption>();
    selection.purchasedCharacter = &owned;
    selection.lockedCharacter = &locked;
    selection.priceLabel = &ui.label("PriceLabel", &cp, {615, 130, 200, 50}, "", 30);
    coinBeside(ui, *selection.priceLabel);
    ui.button("BuyButton", &cp, {380, 40, 200, 70}, "Buy", selection, "BuyButton");
    ui.button("SelectButton", &cp, {700, 40, 200, 70}, "Select", selection, "SelectButton");
    ui.button("BackToMenuButton", &cp, {40, 640, 140, 60}, "Back", selection, "BackToMenuButton");
    ui.button("CharacterStoreButton", &cp, {200, 640, 140, 60}, "Store", selection, "StoreButton");
    for (int i = 0; i < GUI_CharacterSelection::kCount; ++i) {
        const int model = GUI_CharacterSelection::kModelOf[i];
        GameObject& display = figure(m.scene, m.c, GUI_CharacterSelection::ownershipKey(i), model,
                                     &m.selectionCharacters, {0, 0, 0}, 0);
        auto& animator = display.addComponent<Animator>();
        animator.defineTrigger("BoyEmo_1");
        animator.defineTrigger("GirlEmo_1");
        selection.characters[i] = &display;
        selection.characterAnimators[i] = &animator;
        selection.characterPrices[i] = m.c.characterPrices[i];
        Widget& colors =
            ui.area(fmt::format("CharacterColors{:02}", i + 1), &cp, {980, 130, 260, 70});
        for (int skin = 1; skin <= 3; ++skin) {
            auto& b = ui.button(fmt::format("Character{:02}Skin{:02}Button", model, skin),
                                &colors.gameObject(), {(skin - 1) * 88.0f, 0, 76, 70}, "",
                                selection, fmt::format("Character{:02}Skin{:02}", model, skin));
            b.color = m.c.models[model - 1].skins[skin - 1].color("shirt");
        }
        selection.characterColors[i] = &colors.gameObject();
        selection.materialOf(model) = CharacterMaterial::shared(model);
        selection.texturesOf(model) = m.c.models[model - 1].skins;
    }
    m.selectionCharacters.setActive(false);
    return charPanel;
}

FadePanel& modeSelectionScreen(Menu& m) {
    UiBuilder& ui = m.ui;
    GUI_ModeSelection& mode = m.mode;
    FadePanel& modePanel =
        ui.fadePanel("ModeSelectionPanel", &m.canvas, 0, {0.1f, 0.2f, 0.15f, 0.9f});
    GameObject& ms = modePanel.gameObject();
    ui.label("ModeSelectionTitle", &ms, {340, 630, 600, 70}, "Choose how to play", 36);
    auto option = [&](const std::string& name, Box box, const std::string& text,
                      const std::string& handlerName) -> Picture& {
        auto& glow = ui.picture(name + "Selection", &ms,
                                {box.x - 8, box.y - 8, box.w + 16, box.h + 16}, kHighlight);
        ui.button(name + "Button", &ms, box, text, mode, handlerName);
        return glow;
    };
    mode.mode01Selection = &option("Mode01", {120, 480, 220, 80}, "Hide", "SelectGameModeHide");
    mode.mode02Selection = &option("Mode02", {380, 480, 220, 80}, "Seek", "SelectGameModeSeek");
    mode.env01Selection = &option("Env01", {120, 340, 220, 80}, "Jungle", "SelectEnv01");
    mode.env02Selection = &option("Env02", {380, 340, 220, 80}, "Island", "SelectEnv02");
    mode.low = &option("Low", {120, 210, 140, 64}, "Easy", "Low");
    mode.med = &option("Med", {290, 210, 140, 64}, "Normal", "Med");
    mode.high = &option("High", {460, 210, 140, 64}, "Hard", "High");
    mode.med->setEnabled(false);
    mode.high->setEnabled(false);
    auto world = [&](const std::string& name, const std::string& sprite,
                     const std::string& text) -> Picture& {
        auto& picture = ui.picture(name, &ms, {720, 300, 480, 280}, Color::white(), sprite);
        ui.picture(name + "Strip", &picture.gameObject(), {0, 0, 480, 56}, {0, 0, 0, 0.55f});
        ui.label(name + "Text", &picture.gameObject(), {0, 0, 480, 56}, text, 34);
        return picture;
    };
    auto& jungle = world("Env_Jungle", "env_jungle", "Jungle");
    auto& island = world("Env_Island", "env_island", "Island");
    mode.Env_Jungle = &jungle.gameObject();
    mode.Env_Island = &island.gameObject();
    {
        GameObject& o = ui.object("EnemyAIPanel", &ms);
        auto& p = o.addComponent<Picture>();
        p.anchorMin = p.anchorMax = {0, 0};
        p.offsetMin = {720, 140};
        p.offsetMax = {1200, 280};
        p.color = {0.1f, 0.1f, 0.1f, 0.8f};
        auto& slide = o.addComponent<SlidePanel>();
        slide.hiddenOffset = {700, 0};
        ui.label("EnemyAIText", &o, {10, 10, 460, 120}, m.c.enemyAIText, 22);
        mode.enemyAI = &slide;
    }
    ui.button("BackToCharacterSelectionButton", &ms, {40, 640, 140, 60}, "Back", mode,
              "BackToCharacterSelection");
    ui.button("PlayWithFriendButton", &ms, {360, 40, 270, 76}, "Play with a friend", mode,
              "EnterRoomId");
    ui.button("PlayOnlineButton", &ms, {645, 40, 270, 76}, "Play online", mode, "PlayOnline");
    ui.button("PlayOfflineButton", &ms, {930, 40, 270, 76}, "Play offline", mode, "PlayOffline");
    return modePanel;
}

FadePanel& multiplayerScreen(Menu& m) {
    FadePanel& multiplayerPanel =
        m.ui.fadePanel("MultiplayerPanel", &m.canvas, 0, {0.05f, 0.05f, 0.1f, 0.92f});
    multiplayerPanel.modal = true;
    GameObject& mpp = multiplayerPanel.gameObject();
    m.mode.multiplayerLabel = &m.ui.label("MultiplayerLabel", &mpp, {140, 320, 1000, 100}, "", 32);
    m.mode.roomDetailLabel = &m.ui.label("RoomDetailLabel", &mpp, {140, 262, 1000, 50}, "", 26);
    m.mode.roomPlayersLabel = &m.ui.label("RoomPlayersLabel", &mpp, {140, 212, 1000, 44}, "", 24);
    m.ui.button("MultiplayerBackButton", &mpp, {540, 120, 200, 70}, "Back", m.mode,
                "MultiplayerBackButton");
    return multiplayerPanel;
}

void enterRoomIdScreen(Menu& m) {
    UiBuilder& ui = m.ui;
    GameObject& enterId = ui.object("EnterIdPanel", &m.canvas);
    auto& back = enterId.addComponent<Picture>();
    back.color = {0.1f, 0.15f, 0.3f, 0.97f};
    back.depth = 500;
    ui.label("EnterIdTitle", &enterId, {340, 480, 600, 70}, "Enter your friend's room id", 32);
    InputField& field = textField(ui, "RoomNameInput", enterId, {390, 340, 500, 70}, "Room id", 32);
    field.depth = 520;
    m.mode.RoomNameInput = &field;
    ui.button("JoinRoomButton", &enterId, {700, 200, 200, 70}, "Play", m.mode,
              "PlayOnlineWithFriend");
    ui.button("JoinRoomBackButton", &enterId, {380, 200, 200, 70}, "Back", m.mode,
              "JoinRoom_Back_btn");
    m.mode.EnterIdPanel = &enterId;
    enterId.setActive(false);
}

// The statistics screen, and its button on the main panel.
// Returns the player's picture on the statistics screen.
Picture& statsScreen(Menu& m, GameObject& mainPanel) {
    UiBuilder& ui = m.ui;
    FadePanel& statsPanel = ui.fadePanel("StatsPanel", &m.canvas, 0, {0.12f, 0.12f, 0.2f, 0.95f});
    statsPanel.modal = true;
    GameObject& sp = statsPanel.gameObject();
    auto& stats = sp.addComponent<GUI_Stats>();
    stats.statsPanel = &statsPanel;
    stats.boy = "avatar_boy";
    stats.girl = "avatar_girl";
    stats.profilePicture =
        &ui.picture("ProfilePicture", &sp, {140, 380, 220, 220}, {1, 1, 1, 1}, "avatar_girl");
    stats.playerNameLabel = &ui.label("PlayerNameLabel", &sp, {100, 320, 300, 50}, "", 30);
    float y = 560;
    // Values in a column of their own, left-aligned, with room for the coin beside the coins.
    auto statLine = [&](const std::string& name, const std::string& caption) -> Label& {
        ui.label(name + "Caption", &sp, {480, y, 360, 50}, caption, 28);
        Label& value = ui.label(name, &sp, {900, y, 220, 50}, "0", 28);
        value.alignment = TextAlignment::Left;
        y -= 70;
        return value;
    };
    stats.totalCoinsLabel = &statLine("TotalCoinsLabel", "Coins");
    coinBeside(ui, *stats.totalCoinsLabel);
    stats.totalGamesPlayedLabel = &statLine("TotalGamesPlayedLabel", "Matches played");
    stats.gamesWonLabel = &statLine("GamesWonLabel", "Won");
    stats.gamesLostLabel = &statLine("GamesLostLabel", "Lost");
    stats.winningPercentageLabel = &statLine("WinningPercentageLabel", "Winning percentage");
    ui.button("StatsBackButton", &sp, {540, 60, 200, 70}, "Back", stats, "BackButton");
    ui.button("StatsButton", &mainPanel, {1120 - 144, 636, 130, 64}, "Stats", stats,
              "StatsPanelShowButton");
    return *stats.profilePicture;
}

void quitDialog(Menu& m) {
    // The question sits just above the buttons, the native ad between it and the title.
    SlidePanel& quit = yesNoDialog(m.ui, m.canvas, "QuitPanel", "Quit", m.c.quitText, m.menu,
                                   "QuitGameYes", m.menu, "QuitGameNo", {40, 115, 720, 65});
    m.menu.quitPanel = &quit;
    GameObject& adCanvas = m.ui.object("QuitNativeAdCanvas", &quit.gameObject());
    m.ui.nativeAd("QuitNativeAd", adCanvas, {200, 190, 400, 170}, PlacementID::Exit);
    adCanvas.setActive(false);
    m.menu.quitNativeAdCanvas = &adCanvas;
}

void shareDialog(Menu& m) {
    SlidePanel& share = m.ui.dialog("SharePanel", &m.canvas, 800, 460, "Share");
    GameObject& o = share.gameObject();
    auto& sharer = o.addComponent<GUI_Share>();
    sharer._subject = m.c.shareSubject;
    sharer._text = m.c.shareText;
    m.ui.label("SharePanelText", &o, {40, 180, 720, 150}, m.c.shareDialogText, 26);
    m.ui.button("SharePanelYes", &o, {140, 40, 220, 70}, "Share", sharer, "ShareText");
    m.ui.button("SharePanelNo", &o, {440, 40, 220, 70}, "No", m.menu, "ShareNo");
    m.menu.sharePanel = &share;
}

void creditsDialog(Menu& m) {
    SlidePanel& credits = m.ui.dialog("CreditsPanel", &m.canvas, 800, 560, "Credits");
    GameObject& o = credits.gameObject();
    float line = 400;
    for (std::size_t i = 0; i < m.c.credits.size(); ++i, line -= 44)
        m.ui.label(fmt::format("CreditsLine{:02}", i + 1), &o, {40, line, 720, 40}, m.c.credits[i],
                   22);
    m.ui.button("CreditsBackButton", &o, {300, 30, 200, 64}, "Back", m.menu, "CreditsBack");
    m.menu.creditsPanel = &credits;
}

void settingsDialog(Menu& m) {
    UiBuilder& ui = m.ui;
    SlidePanel& settingsPanel = ui.dialog("SettingsPanel", &m.canvas, 820, 540, "Settings");
    GameObject& o = settingsPanel.gameObject();
    auto& settings = o.addComponent<GUI_Settings>();
    settings.volumeOn = "volume_on";
    settings.volumeOff = "volume_off";
    settings.musicOn = "music_on";
    settings.musicOff = "music_off";
    settings.vibrationOn = "vibration_on";
    settings.vibrationOff = "vibration_off";
    auto toggle = [&](const std::string& name, float left, const std::string& caption,
                      const std::string& handlerName, const std::string& sprite) -> Picture& {
        ui.button(name + "Button", &o, {left, 300, 200, 110}, caption, settings, handlerName);
        return ui.picture(name + "Sprite", &o, {left + 70, 420, 60, 60}, {1, 1, 1, 1}, sprite);
    };
    settings.volumeSprite = &toggle("Volume", 60, "Sound", "ToggleVolume", "volume_on");
    settings.musicSprite = &toggle("Music", 310, "Music", "ToggleMusic", "music_on");
    settings.vibrationSprite =
        &toggle("Vibration", 560, "Vibration", "ToggleVibration", "vibration_on");
    ui.label("ControlsCaption", &o, {60, 220, 700, 50}, "Joysticks", 26);
    settings.controls01Selection =
        &ui.picture("Controls01Selection", &o, {112, 132, 276, 86}, kHighlight);
    ui.button("Controls01Button", &o, {120, 140, 260, 70}, "Fixed", settings, "ToggleControls01");
    settings.controls02Selection =
        &ui.picture("Controls02Selection", &o, {432, 132, 276, 86}, kHighlight);
    ui.button("Controls02Button", &o, {440, 140, 260, 70}, "Follow touch", settings,
              "ToggleControls02");
    ui.button("SettingsBackButton", &o, {310, 30, 200, 64}, "Back", m.menu, "SettingsBack");
    m.menu.settingsPanel = &settingsPanel;
}

void notEnoughCoinsDialog(Menu& m) {
    SlidePanel& warning = m.ui.dialog("WarningDialogue", &m.canvas, 800, 420, "Not enough coins");
    GameObject& o = warning.gameObject();
    m.ui.label("WarningText", &o, {40, 160, 720, 130}, m.c.warningText, 26);
    m.ui.button("WarningBackButton", &o, {140, 40, 220, 70}, "Back", m.selection,
                "BackToCharSelection");
    m.ui.button("WarningStoreButton", &o, {440, 40, 220, 70}, "Store", m.selection,
                "StorePanelButton");
    m.selection.WarningDialogue = &warning;
}

FadePanel& loadingScreen(Menu& m) {
    FadePanel& cover = m.ui.fadePanel("LoadingScreenPanel", &m.canvas, 0, {0.05f, 0.09f, 0.07f, 1});
    cover.modal = true;
    m.ui.label("LoadingScreenText", &cover.gameObject(), {340, 320, 600, 80}, "Loading...", 48);
    Picture& ring = m.ui.picture("LoadingScreenFiller", &cover.gameObject(), {590, 190, 100, 100},
                                 {0.98f, 0.78f, 0.2f, 1});
    ring.fillDirection = FillDirection::Radial;
    ring.gameObject().addComponent<TweenFiller>();
    return cover;
}

}  // namespace

MenuScene::MenuScene()
    : menuFile_(std::string(HS_ASSETS_DIR) + "/menu/menu.json"),
      charactersFile_(std::string(HS_ASSETS_DIR) + "/characters/characters.json") {}

void MenuScene::prepare() {
    content_ = loadMenuContent(menuFile_, charactersFile_);
    prepared_ = true;
}

// Screens are built in drawing order: each is drawn above the ones built before it.
void MenuScene::build(Scene& scene) {
    if (!prepared_) prepare();
    const MenuContent& c = content_;
    if (!c.charactersError.empty())
        log::error("Menu characters shown without their skins: " + c.charactersError);
    UiBuilder ui(scene);

    stage(scene);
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
    menu.moreGamesLink = c.moreGamesLink;
    menu.rateusLink = c.rateusLink;
    menu.privacyLink = c.privacyLink;

    GameObject& canvas = scene.create("MenuCanvas");
    canvas.addComponent<UIRoot>();
    Menu m{scene, ui, c, canvas, menu, selection, mode, mainmenuCharacters, selectionCharacters};
    // Under every screen's buttons, over the figures.
    ui.dragArea("CharacterDragPanel", canvas, {300, 110, 680, 450})
        .gameObject()
        .addComponent<PanelDragBehavior>();

    FadePanel& mainPanel = mainScreen(m);
    FadePanel& charPanel = characterSelectionScreen(m);
    FadePanel& modePanel = modeSelectionScreen(m);
    FadePanel& multiplayerPanel = multiplayerScreen(m);
    enterRoomIdScreen(m);
    Picture& statsPicture = statsScreen(m, mainPanel.gameObject());

    GUI_Store& store = buildStore(ui, canvas, "StorePanel", c, menu, "StoreBack", menu.storePanel);
    buildStore(ui, canvas, "CharacterStorePanel", c, selection, "StoreBack", selection.StorePanel,
               &store);
    quitDialog(m);
    menu.privacyPanel = &yesNoDialog(ui, canvas, "PrivacyPanel", "Privacy policy", c.privacyText,
                                     menu, "PrivacyYes", menu, "PrivacyNo");
    menu.moregamesPanel = &yesNoDialog(ui, canvas, "MoreGamesPanel", "More games", c.moreGamesText,
                                       menu, "MoreGameYes", menu, "MoreGameNo");
    menu.rateusPanel = &yesNoDialog(ui, canvas, "RateUsPanel", "Rate us", c.rateUsText, menu,
                                    "RateUsYes", menu, "RateUsNo");
    shareDialog(m);
    creditsDialog(m);
    settingsDialog(m);
    notEnoughCoinsDialog(m);

    // The back key of the main menu waits while the name entry is shown.
    GUI_Leaderboard& leaderboard = leaderboardScreen(m, mainPanel.gameObject());
    // A card beside the menu rather than over it: the menu stays usable around it.
    FadePanel& enterName = ui.fadePanel(
        "EnterNamePanel", canvas, {{1, 0.5f}, {380, 330}, {-210, 40}}, {0.1f, 0.15f, 0.3f, 0.97f});
    enterNameScreen(m, leaderboard, enterName);
    updateDialog(m);
    socialControls(ui, {canvas, mainPanel.gameObject(), enterName, &statsPicture,
                        leaderboard.LeaderboardScript.get()});
    FadePanel& cover = loadingScreen(m);

    // ---- references between the screens ---------------------------------------------------------
    menu.mainPanel = &mainPanel;
    menu.characterSelectionPanel = &charPanel;
    menu.loadingScreenPanel = &cover;
    menu.EnterNamePanel = &enterName;
    menu.mainmenuCharacters = &mainmenuCharacters;
    menu.selectionCharacters = &selectionCharacters;
    selection.mainPanel = &mainPanel;
    selection.characterSelectionPanel = &charPanel;
    selection.modeSelectionPanel = &modePanel;
    selection.mainmenuCharacters = &mainmenuCharacters;
    selection.selectionCharacters = &selectionCharacters;
    selection.mainMenuGuiInstance = &menu;
    mode.characterSelectionPanel = &charPanel;
    mode.modeSelectionPanel = &modePanel;
    mode.multiplayerPanel = &multiplayerPanel;
}

}  // namespace hs
