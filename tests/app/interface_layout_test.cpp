// Every panel of the menu and of the match interface, shown in turn over what is on screen
// with it, on screens of four shapes (16:9, 4:3 at 1280x1024, 19.5:9 at 2400x1080 and
// portrait at 1080x2400; the phone shapes also with a notch), each at its reference size and
// half again: nothing shown lies outside the canvas (or its safe area), at most one modal panel is
// shown and it is opaque, the joysticks stay in their corners, no two texts a player can see
// overlap, and no text is cut, or broken onto another line in a box not made for a paragraph (under
// three lines high), and every amount of coins has a coin beside it. Checked on the laid-out widget
// tree with the game's font, without a window.
#include <gtest/gtest.h>

#include <cmath>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>

#include "app/config.hpp"
#include "app/front_services.hpp"
#include "app/runtime.hpp"
#include "characters/character_catalog.hpp"
#include "frontend/gui_character_selection.hpp"
#include "frontend/gui_mode_selection.hpp"
#include "platform/desktop/font.hpp"
#include "platform/desktop/text_layout.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/ui_root.hpp"
#include "platform/ui/ui_tree.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs::test {
namespace {

constexpr float kScales[] = {1.0f, 1.5f};  // the canvas's size and half again

// Screens of the four shapes the game must suit, in pixels, and the two phone shapes again
// with a notch and a gesture bar (safe-area insets in canvas units).
struct Shape {
    const char* name;
    int width, height;
    Insets insets;
};
constexpr Shape kShapes[] = {{"16:9", 1280, 720},
                             {"4:3", 1280, 1024},
                             {"19.5:9", 2400, 1080},
                             {"portrait", 1080, 2400},
                             {"19.5:9 notched", 2400, 1080, {90, 30, 90, 0}},
                             {"portrait notched", 1080, 2400, {0, 40, 0, 110}}};

Rect scaled(const Rect& r, float k) {
    return {r.xMin * k, r.yMin * k, r.xMax * k, r.yMax * k};
}

Rect intersection(const Rect& a, const Rect& b) {
    return {std::max(a.xMin, b.xMin), std::max(a.yMin, b.yMin), std::min(a.xMax, b.xMax),
            std::min(a.yMax, b.yMax)};
}

bool inside(const Rect& inner, const Rect& outer, float slack) {
    return inner.xMin >= outer.xMin - slack && inner.xMax <= outer.xMax + slack &&
           inner.yMin >= outer.yMin - slack && inner.yMax <= outer.yMax + slack;
}

// The running game, headless, on a manual clock, with an in-memory saved state.
class Game {
public:
    Game(int scene, int mode) {
        auto dir =
            std::filesystem::temp_directory_path() / ("hs-layout-" + std::to_string(::getpid()));
        engine().setSavedState(store_.get());
        store_->setInt("Demo", 1);  // the tutorial would stop the match
        store_->setInt("GameMode", mode);
        services_ = std::make_unique<FrontServices>(engine(), config_, dir, true);
        std::string error;
        EXPECT_TRUE(registerGameContent(engine(), ContentSettings{dir / "navcache"}, error))
            << error;
        engine().openScene(scene);
        for (int i = 0; i < 6 * 60; ++i) frame();  // past the start-up ad and the first fades
    }
    ~Game() { engine().shutdown(); }
    Engine& engine() { return runtime_.engine(); }
    void frame() {
        clock_.advance(1.0 / 60);
        engine().frame();
    }

private:
    ManualClock clock_;
    GameRuntime runtime_{clock_};
    std::unique_ptr<SavedState> store_ = SavedState::inMemory();
    Config config_;
    std::unique_ptr<FrontServices> services_;
};

Font& font() {
    static std::unique_ptr<Font> f = [] {
        std::string error;
        auto loaded = Font::load(Font::locate("", error), error);
        EXPECT_TRUE(loaded) << error;
        return loaded;
    }();
    return *f;
}

// Labels that show an amount of coins: the balances, the character's price, the statistics,
// the top list, the win's reward, and the store's packages ("+100").
bool isCoinAmount(const Label& label) {
    const std::string& name = label.gameObject().name;
    for (std::string_view end : {"CoinsLabel", "PanelCoins", "PriceLabel", "CoinsRecievedLabel"})
        if (name.ends_with(end)) return true;
    return name.starts_with("LeaderboardScore") || name == "LeaderboardPlayerScore" ||
           (label.text.size() > 1 && label.text[0] == '+' &&
            label.text.find_first_not_of("0123456789", 1) == std::string::npos);
}

// A shown coin just left of the amount's text, level with it.
void expectCoinBeside(const UiLayers& layers, const Rect& ink, const std::string& where) {
    const bool found = std::any_of(layers.widgets.begin(), layers.widgets.end(), [&](Widget* w) {
        const auto* coin = dynamic_cast<const Picture*>(w);
        if (!coin || coin->sprite != "coin" || coin->effectiveOpacity() < 0.5f) return false;
        const Rect r = coin->rect();
        const float middle = (r.yMin + r.yMax) / 2;
        return r.xMax <= ink.xMin + 1 && r.xMax >= ink.xMin - 24 && middle >= ink.yMin &&
               middle <= ink.yMax;
    });
    EXPECT_TRUE(found) << where << " shows coins without a coin beside it";
}

// The texts the player sees now, checked against each other and their boxes.
void expectReadableNow(Engine& engine, const std::string& state);

// Whether `upper`, drawn after `lower` under one parent, is laid on it on purpose: declared
// over it, or `lower` is a plate for what follows it.
bool laidOn(const Widget& upper, const Widget& lower) {
    const auto& names = upper.laidOver;
    const auto& lowerNames = lower.laidOver;
    return lower.backdrop ||
           std::find(names.begin(), names.end(), lower.gameObject().name) != names.end() ||
           std::find(lowerNames.begin(), lowerNames.end(), upper.gameObject().name) !=
               lowerNames.end();
}

// Shown siblings (widgets of one parent that draw something) do not cover each other unless
// one is declared to lie on the other. Canvases are whole interfaces layered by depth, and a
// modal panel covers its siblings by design (it dims and blocks them).
void expectSiblingsApart(const UiLayers& layers, const std::string& state) {
    std::map<const Transform*, std::vector<const Widget*>> byParent;
    std::set<const GameObject*> seen;
    for (const Widget* w : layers.widgets) {
        const Rect r = w->rect();
        if (w->effectiveOpacity() <= 0.02f || r.width() <= 0 || r.height() <= 0) continue;
        if (!w->transform().parent()) continue;
        const auto* panel = w->gameObject().getComponent<PanelAnimation>();
        if (panel && panel->modal) continue;
        if (!seen.insert(&w->gameObject()).second) continue;  // a face and its button
        byParent[w->transform().parent()].push_back(w);
    }
    for (auto& [parent, shown] : byParent) {
        // In the tree's order, which is the order the file gives.
        const auto& order = parent->children();
        auto index = [&](const Widget* w) {
            return std::find(order.begin(), order.end(), &w->transform()) - order.begin();
        };
        std::sort(shown.begin(), shown.end(),
                  [&](const Widget* a, const Widget* b) { return index(a) < index(b); });
        for (std::size_t a = 0; a < shown.size(); ++a)
            for (std::size_t b = a + 1; b < shown.size(); ++b) {
                const Widget& lower = *shown[a];
                const Widget& upper = *shown[b];
                const Rect o = intersection(lower.rect(), upper.rect());
                if (o.width() <= 1 || o.height() <= 1 || laidOn(upper, lower)) continue;
                ADD_FAILURE() << state << ": " << lower.gameObject().name << " and "
                              << upper.gameObject().name << " overlap";
            }
    }
}

// Where a widget must stay: the safe area when its canvas keeps to it, else the canvas.
Rect boundsOf(const Widget& w) {
    const Transform* top = &w.transform();
    while (top->parent()) top = top->parent();
    const auto* root = top->gameObject().getComponent<UIRoot>();
    return root && root->safeArea ? safeAreaRect() : canvasRect();
}

// The rules of a screen's layout, for what is shown now.
void expectLaidOut(const UiLayers& layers, const std::string& state) {
    const Rect canvas = canvasRect();
    std::vector<const PanelAnimation*> modals;
    for (const Widget* w : layers.widgets) {
        const Rect r = w->rect();
        const Rect bounds = boundsOf(*w);
        if (w->effectiveOpacity() > 0.02f && r.width() > 0 && r.height() > 0) {
            EXPECT_TRUE(inside(r, bounds, 1))
                << state << ": " << w->gameObject().name << " lies outside the "
                << (bounds == canvas ? "canvas" : "safe area");
        }
        for (const PanelAnimation* p : w->gameObject().getComponents<PanelAnimation>())
            if (p->modal && p->shownAmount() > 0) {
                modals.push_back(p);
                // A panel over the whole screen (or safe area) is a shade over what it stops; a
                // dialog is a card that nothing shows through.
                if (!inside(bounds, r, 1)) {
                    EXPECT_GE(w->color.a, 0.9f) << state << ": modal " << w->gameObject().name
                                                << " lets what lies under it show through";
                }
            }
        if (const auto* stick = dynamic_cast<const Joystick*>(w)) {
            // At the bottom corner of its side, whatever the screen's width.
            const bool left = stick->joystickName == "Movement";
            const float fromEdge = left ? r.xMin - bounds.xMin : bounds.xMax - r.xMax;
            EXPECT_LE(fromEdge, 120)
                << state << ": " << stick->gameObject().name << " is not at its corner";
            EXPECT_LE(r.yMin - bounds.yMin, 120) << state << ": " << stick->gameObject().name;
        }
    }
    EXPECT_LE(modals.size(), 1u) << state << ": " << modals.size() << " modal panels at once";
    expectSiblingsApart(layers, state);
}

void expectReadable(Engine& engine, const std::string& shownState) {
    for (const Shape& shape : kShapes) {
        setCanvasSize(canvasSizeFor(shape.width, shape.height));
        setSafeAreaInsets(shape.insets);
        const std::string state = shownState + " (" + shape.name + ")";
        expectReadableNow(engine, state);
    }
    setCanvasSize({kCanvasWidth, kCanvasHeight});
    setSafeAreaInsets({});
}

void expectReadableNow(Engine& engine, const std::string& state) {
    const UiLayers layers = layeredWidgets(engine);
    expectLaidOut(layers, state);
    for (float k : kScales) {
        struct Text {
            const Label* label;
            std::size_t at;
            Rect ink;
        };
        std::vector<Text> texts;
        for (std::size_t i = 0; i < layers.widgets.size(); ++i) {
            const auto* label = dynamic_cast<const Label*>(layers.widgets[i]);
            if (!label || label->text.empty() || label->effectiveOpacity() < 0.05f) continue;
            const Rect box = scaled(label->rect(), k);
            TextLayout t = layoutText(font(), label->text, box, label->fontSize * k,
                                      static_cast<int>(label->alignment), true);
            const std::string where = state + " at scale " + std::to_string(k) + ": \"" +
                                      label->text + "\" (" + label->gameObject().name + ")";
            EXPECT_TRUE(inside(t.extent, box, 1.5f * k)) << where << " is cut by its box";
            const float lineHeight = font().lineHeight(t.pixelSize) * t.scale;
            EXPECT_FALSE(t.wrapped && box.height() < 3 * lineHeight)
                << where << " wraps in a box made for one or two lines";
            texts.push_back({label, i, scaled(t.extent, 1 / k)});
            if (isCoinAmount(*label)) expectCoinBeside(layers, texts.back().ink, where);
        }
        for (std::size_t a = 0; a < texts.size(); ++a)
            for (std::size_t b = a + 1; b < texts.size(); ++b) {
                Rect o = intersection(texts[a].ink, texts[b].ink);
                if (o.width() <= 1 || o.height() <= 1) continue;
                // An opaque picture between the two hides the lower one there.
                bool hidden = false;
                for (std::size_t i = texts[a].at + 1; i < texts[b].at && !hidden; ++i) {
                    const auto* p = dynamic_cast<const Picture*>(layers.widgets[i]);
                    hidden = p && p->effectiveOpacity() >= 0.9f && inside(o, p->rect(), 0);
                }
                EXPECT_TRUE(hidden)
                    << state << " at scale " << k << ": \"" << texts[a].label->text << "\" ("
                    << texts[a].label->gameObject().name << ") and \"" << texts[b].label->text
                    << "\" (" << texts[b].label->gameObject().name << ") overlap";
            }
    }
}

// Shows the panels on these objects (switched on, faded or slid in) and hides those others
// for a check, then puts them back as they were.
class Shown {
public:
    explicit Shown(std::vector<GameObject*> objects, std::vector<GameObject*> hidden = {}) {
        for (GameObject* o : hidden) set(o, 0);
        for (GameObject* o : objects) set(o, 1);
    }
    ~Shown() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (auto* f = it->object->getComponent<FadePanel>()) f->setOpacity(it->value);
            if (auto* p = it->object->getComponent<SlidePanel>()) p->setProgress(it->value);
            it->object->setActive(it->active);
        }
    }

private:
    void set(GameObject* o, float value) {
        Saved s{o, o->activeSelf(), -1};
        if (auto* f = o->getComponent<FadePanel>()) s.value = f->opacity(), f->setOpacity(value);
        if (auto* p = o->getComponent<SlidePanel>()) s.value = p->progress(), p->setProgress(value);
        o->setActive(value > 0 || s.active);
        saved_.push_back(s);
    }
    struct Saved {
        GameObject* object;
        bool active;
        float value;
    };
    std::vector<Saved> saved_;
};

std::vector<GameObject*> panelsOf(Scene& scene) {
    std::vector<GameObject*> out;
    for (auto& o : scene.objects())
        if (o->getComponent<PanelAnimation>()) out.push_back(o.get());
    return out;
}

GameObject* named(Scene& scene, const std::string& name) {
    for (auto& o : scene.objects())
        if (o->name == name) return o.get();
    ADD_FAILURE() << "no object " << name;
    return nullptr;
}

using Names = std::vector<std::string>;

// Each panel alone over what the screen shows, then the panels that are shown together.
// Panels of one group take turns in one place (screens of the menu, the banners under the
// match's clocks): showing one hides the others.
void checkEveryPanel(Engine& engine, const std::string& screen, const std::vector<Names>& groups,
                     const std::vector<Names>& together) {
    Scene& scene = engine.activeScene();
    auto othersOf = [&](const Names& shown) {
        std::vector<GameObject*> out;
        for (const Names& g : groups) {
            if (std::none_of(g.begin(), g.end(), [&](const std::string& n) {
                    return std::find(shown.begin(), shown.end(), n) != shown.end();
                }))
                continue;
            for (const std::string& n : g)
                if (std::find(shown.begin(), shown.end(), n) == shown.end())
                    if (GameObject* o = named(scene, n)) out.push_back(o);
        }
        return out;
    };
    expectReadable(engine, screen);
    for (GameObject* panel : panelsOf(scene)) {
        Shown shown({panel}, othersOf({panel->name}));
        expectReadable(engine, screen + " with " + panel->name);
    }
    for (const Names& names : together) {
        std::vector<GameObject*> objects;
        std::string what = screen + " with";
        for (const std::string& n : names) {
            if (GameObject* o = named(scene, n)) objects.push_back(o);
            what += " " + n;
        }
        Shown shown(objects, othersOf(names));
        expectReadable(engine, what);
    }
}

TEST(InterfaceLayout, MenuPanelsAndDialogsKeepTheirTextsApartAndWhole) {
    log::setLevel("error");
    Game game(0, 0);
    // A locked character on the selection screen, so that its price shows.
    findObjectOfType<GUI_CharacterSelection>()->NextButton();
    game.frame();
    checkEveryPanel(game.engine(), "the menu",
                    {{"MainPanel", "CharacterSelectionPanel", "ModeSelectionPanel",
                      "MultiplayerPanel", "StatsPanel", "LoadingScreenPanel"}},
                    {{"CharacterSelectionPanel", "CharacterStorePanel"},
                     {"CharacterSelectionPanel", "WarningDialogue"},
                     {"QuitPanel", "QuitNativeAdCanvas"}});
}

// Joining a friend's room by its id: the connection's panel takes the room id's place, so
// one dialog with one Back button is on screen, not one drawn over the other.
TEST(InterfaceLayout, JoiningAFriendsRoomShowsOneDialog) {
    log::setLevel("error");
    Game game(0, 0);
    auto* mode = findObjectOfType<GUI_ModeSelection>();
    mode->EnterRoomId();
    game.frame();
    expectReadable(game.engine(), "the room id asked for");
    mode->PlayOnlineWithFriend();
    for (int i = 0; i < 30; ++i) game.frame();
    expectReadable(game.engine(), "the friend's room being joined");
}

// The contrast ratio of two colours, by their relative luminance (WCAG 2).
float luminance(Color c) {
    auto channel = [](float v) {
        return v <= 0.03928f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
    };
    return 0.2126f * channel(c.r) + 0.7152f * channel(c.g) + 0.0722f * channel(c.b);
}
float contrast(Color a, Color b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

// What a label is drawn on: the nearest flat picture under it (an earlier sibling, or an
// ancestor, as a button's face or a panel's plate), or null when that is a sprite, a
// see-through shade or nothing (the world shows through, and the check cannot know it).
const Widget* backdropOf(const Label& label) {
    const Rect r = label.rect();
    const UiVec2 centre{(r.xMin + r.xMax) / 2, (r.yMin + r.yMax) / 2};
    for (const Transform* t = &label.transform(); t->parent(); t = t->parent()) {
        const auto& siblings = t->parent()->children();
        auto at = std::find(siblings.begin(), siblings.end(), t);
        std::vector<const GameObject*> under;
        for (auto it = siblings.begin(); it != at; ++it)
            under.insert(under.begin(), &(*it)->gameObject());
        under.push_back(&t->parent()->gameObject());
        for (const GameObject* o : under) {
            // A picture, or a flat button, which draws its own colour.
            const auto* picture = o->getComponent<Picture>();
            const Widget* w = picture ? static_cast<const Widget*>(picture)
                                      : static_cast<const Widget*>(o->getComponent<Button>());
            if (!w || w->color.a < 0.05f) continue;
            const Rect pr = w->rect();
            if (centre.x < pr.xMin || centre.x > pr.xMax || centre.y < pr.yMin ||
                centre.y > pr.yMax)
                continue;
            const bool flat = !picture || picture->sprite.empty();
            return flat && w->color.a >= 0.8f ? w : nullptr;
        }
    }
    return nullptr;
}

// Every text on a flat plate or face reads at a contrast of at least 4.5:1, in every panel
// and state of the screen, shown or not, whatever the world behind a plate that lets some of
// it through.
void expectContrast(Scene& scene, const std::string& screen) {
    for (auto& o : scene.objects()) {
        const auto* label = o->getComponent<Label>();
        if (!label) continue;
        const Widget* back = backdropOf(*label);
        if (!back) continue;
        // A plate not quite opaque is checked over the brightest and the darkest world.
        const Color c = back->color;
        float worst = 100;
        for (float world : {0.0f, 1.0f}) {
            const float keep = 1 - c.a;
            const Color behind{c.r * c.a + world * keep, c.g * c.a + world * keep,
                               c.b * c.a + world * keep, 1};
            worst = std::min(worst, contrast(label->color, behind));
        }
        EXPECT_GE(worst, 4.5f) << screen << ": \"" << label->text << "\" (" << o->name << ") on "
                               << back->gameObject().name << " reads at " << worst << ":1";
    }
}

TEST(InterfaceLayout, TextsOnPlatesAndFacesReadAtFourAndAHalfToOne) {
    log::setLevel("error");
    {
        Game game(0, 0);
        expectContrast(game.engine().activeScene(), "the menu");
    }
    for (int scene : {1, 2})
        for (int mode : {0, 1}) {
            Game game(scene, mode);
            expectContrast(game.engine().activeScene(), "match " + std::to_string(scene));
        }
}

struct MatchScreen {
    const char* name;
    int scene, mode;
};

class MatchLayout : public ::testing::TestWithParam<MatchScreen> {};

TEST_P(MatchLayout, HudAndPanelsKeepTheirTextsApartAndWhole) {
    log::setLevel("error");
    const MatchScreen& s = GetParam();
    Game game(s.scene, s.mode);
    Scene& scene = game.engine().activeScene();
    // All three distance meters, as a seeker online sees them against three hiders.
    Shown meters({named(scene, "DistanceContainer"), named(scene, "DistanceContainer02"),
                  named(scene, "DistanceContainer03")});
    // A caught hider's "Found by", with a name as long as a character's may be.
    named(scene, "CaughtByText")->getComponent<Label>()->text = "Found by Maximiliano Ruiz";
    static_assert(std::string_view("Maximiliano Ruiz").size() == kMaxDisplayName);
    // The end panels' and the seeker's banner's longest texts.
    for (auto [name, text] :
         {std::pair{"FailedReasonText", "Time is up: Maximiliano Ruiz stayed hidden"},
          std::pair{"FailedTimeText", "You stayed hidden for 10:00"},
          std::pair{"FailedCoinsText", "No coins: only a win pays"},
          std::pair{"CompleteReasonText", "Time is up: the seeker never found you"},
          std::pair{"CompleteTimeText", "You stayed hidden for 10:00"},
          std::pair{"CoinsReasonText", "500 for the win + 180 for the seconds left"},
          std::pair{"FoundText", "You found Maximiliano Ruiz!"}})
        named(scene, name)->getComponent<Label>()->text = text;
    checkEveryPanel(game.engine(), s.name,
                    {{"PlayerHidingPanel", "NPCHidingPanel", "EnemyBooPanel", "FoundPanel"}},
                    {{"EnemyBooPanel", "FailedPanel"},
                     {"PlayerHidingPanel", "PausePanel"},
                     {"NPCHidingPanel", "PausePanel"},
                     {"BooPanel", "PausePanel"},
                     {"BooPanel", "CompletePanel"},
                     {"PlayerHidingPanel", "CollectCoinsPanel"},
                     {"BooPanel", "CollectCoinsPanel"}});
}

INSTANTIATE_TEST_SUITE_P(BothRolesBothWorlds, MatchLayout,
                         ::testing::Values(MatchScreen{"jungle_hider", 1, 0},
                                           MatchScreen{"jungle_seeker", 1, 1},
                                           MatchScreen{"island_hider", 2, 0},
                                           MatchScreen{"island_seeker", 2, 1}),
                         [](const auto& screen) { return std::string(screen.param.name); });

}  // namespace
}  // namespace hs::test
