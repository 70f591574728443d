#include <gtest/gtest.h>

#include <algorithm>
#include <iomanip>
#include <ostream>

#include "engine_fixture.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/ui/animation_player.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/caption.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/grid.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_root.hpp"

namespace hs {

// GoogleTest finds this function by argument-dependent lookup, so it has to stay outside the
// unnamed namespace below, next to Rect. Nine significant digits tell any two different floats
// apart, so two unequal rects never print alike in a failure.
void PrintTo(const Rect& r, std::ostream* os) {
    *os << std::setprecision(9) << "(" << r.xMin << ", " << r.yMin << ") - (" << r.xMax << ", "
        << r.yMax << ")";
}

namespace {

using test::EngineFixture;

template <class T>
T& make(Scene& scene, std::string name, GameObject* parent = nullptr) {
    return scene.create(std::move(name), parent).addComponent<T>();
}

// Fixed rect inside the parent's bottom-left corner.
void place(Widget& w, Rect r) {
    // With both anchors on the same corner the offsets are plain distances from it, and the size
    // no longer depends on the parent: {100, 100, 450, 450} is a 350 by 350 area in a parent of
    // any size.
    w.anchorMin = w.anchorMax = {0, 0};
    w.offsetMin = {r.xMin, r.yMin};
    w.offsetMax = {r.xMax, r.yMax};
}

// The aliases below give each group of tests its own suite name while sharing this one class.
// GoogleTest requires all tests of a suite to use the same fixture class, which an alias
// satisfies.
class UiFixture : public ::testing::Test, public EngineFixture {};
using UiLayout = UiFixture;
using UiPanels = UiFixture;
using UiOpacity = UiFixture;
using UiPress = UiFixture;
using UiInputField = UiFixture;
using UiAnimationPlayer = UiFixture;
using UiDump = UiFixture;
using UiJoystick = UiFixture;

// Anchors are fractions of the parent's area, and offsets are added to the points they give. The
// panel is anchored at (640, 360) in the 1280 by 720 root, so its left edge is 640 - 200 = 440.
// The strip is anchored to the panel's full width and inset by 10: 440 + 10 = 450 and 840 - 10 =
// 830.
TEST_F(UiLayout, RectsAreAnchoredInTheNearestAncestorWidget) {
    Widget *root = nullptr, *panel = nullptr, *strip = nullptr, *corner = nullptr;
    open([&](Scene& s) {
        root = &make<UIRoot>(s, "Canvas");
        panel = &make<Widget>(s, "Panel", &root->gameObject());
        panel->anchorMin = panel->anchorMax = {0.5f, 0.5f};
        panel->offsetMin = {-200, -100};
        panel->offsetMax = {200, 100};
        strip = &make<Label>(s, "Strip", &panel->gameObject());
        strip->anchorMax = {1, 0};
        strip->offsetMin = {10, 10};
        strip->offsetMax = {-10, 60};
        // A plain object in between does not change the area children are laid out in.
        GameObject& group = s.create("Group", &panel->gameObject());
        corner = &make<Picture>(s, "Corner", &group);
        // The upper anchor and offset keep their defaults, which put them on the area's top-right
        // corner. The picture therefore covers the last 20 units each way: from 840 - 20 = 820 and
        // 460 - 20 = 440.
        corner->anchorMin = {1, 1};
        corner->offsetMin = {-20, -20};
    });
    // The table copies the pointers, so it has to be built after open() has filled them in.
    struct Case {
        Widget* widget;
        Rect expected;
    } cases[] = {
        {root, {0, 0, 1280, 720}},
        {panel, {440, 260, 840, 460}},
        {strip, {450, 270, 830, 320}},
        {corner, {820, 440, 840, 460}},
    };
    for (auto& c : cases) EXPECT_EQ(c.widget->rect(), c.expected) << c.widget->name();
}

// Rows are counted down from the area's top edge at 450. The first spans 400 to 450 and the second
// lies 50 + 5 lower, at 345 to 395. A child that is switched off takes no slot, so cell 2 moves up
// into the second one.
TEST_F(UiLayout, GridFillsRowsFromTheTopLeftSkippingSwitchedOffChildren) {
    Grid* grid = nullptr;
    std::vector<Widget*> cells;
    open([&](Scene& s) {
        auto& area = make<Widget>(s, "Area");
        place(area, {100, 100, 450, 450});
        grid = &area.gameObject().addComponent<Grid>();
        grid->cellWidth = 100;
        grid->cellHeight = 50;
        grid->spacing = {10, 5};
        for (int i = 0; i < 5; ++i)
            cells.push_back(&make<Picture>(s, "Cell" + std::to_string(i), &area.gameObject()));
        cells[1]->gameObject().setActive(false);
    });
    std::vector<Widget*> laidOut{cells[0], cells[2], cells[3], cells[4]};
    // With 0 columns, three cells need 3 * 100 + 2 * 10 = 320 of the 350 units and a fourth would
    // need 430, so the last cell wraps to the next row.
    struct Case {
        int columns;
        std::vector<Rect> expected;
    } cases[] = {
        {2,
         {{100, 400, 200, 450}, {210, 400, 310, 450}, {100, 345, 200, 395}, {210, 345, 310, 395}}},
        // 0: as many as fit the 350 wide area.
        {0,
         {{100, 400, 200, 450}, {210, 400, 310, 450}, {320, 400, 420, 450}, {100, 345, 200, 395}}},
    };
    for (auto& c : cases) {
        grid->columns = c.columns;
        grid->reposition();
        for (std::size_t i = 0; i < laidOut.size(); ++i)
            EXPECT_EQ(laidOut[i]->rect(), c.expected[i])
                << "columns " << c.columns << ", cell " << i;
    }
    // Switched on again, the child takes its place at the end of the frame.
    cells[1]->gameObject().setActive(true);
    // The column count is still 0 from the last case, so the returning cell gets the second of
    // three slots and pushes cell 2 on to the third.
    frames(1);
    EXPECT_EQ(cells[1]->rect(), (Rect{210, 400, 310, 450}));
    EXPECT_EQ(cells[2]->rect(), (Rect{320, 400, 420, 450}));
}

TEST_F(UiPanels, FadeRunsOnRealTimeWhileGameTimeIsStopped) {
    FadePanel* panel = nullptr;
    open([&](Scene& s) { panel = &s.create("Pause").addComponent<FadePanel>(); });
    panel->setOpacity(0);
    Time::setTimeScale(0);
    panel->playForward();
    frames(5, 0.025);  // half of the 0.25 s
    EXPECT_NEAR(panel->opacity(), 0.5f, 1e-4f);
    EXPECT_TRUE(panel->isAnimating());
    EXPECT_FALSE(panel->isFullyShown());
    // Six more frames bring the total to 0.275 s, past the 0.25 s length, so reaching the end does
    // not hang on an exact sum of steps.
    frames(6, 0.025);
    EXPECT_TRUE(panel->isFullyShown());
    EXPECT_EQ(Time::time(), 0.0);

    panel->playReverse();
    frames(2, 0.025);
    EXPECT_NEAR(panel->opacity(), 0.8f, 1e-4f);  // from where it was, not from 0
    // Eight frames would do from 0.8. The two extra ones, with the exact comparison below, check
    // that the opacity stops at 0 and does not run past it.
    frames(10, 0.025);
    EXPECT_EQ(panel->opacity(), 0.0f);
    EXPECT_FALSE(panel->isAnimating());
}

TEST_F(UiPanels, SwitchedOffPanelHoldsItsAnimation) {
    FadePanel* panel = nullptr;
    open([&](Scene& s) { panel = &s.create("End").addComponent<FadePanel>(); });
    panel->setOpacity(0);
    panel->gameObject().setActive(false);
    panel->playForward();
    frames(10, 0.025);
    EXPECT_EQ(panel->opacity(), 0.0f);
    EXPECT_TRUE(panel->isAnimating());
    panel->gameObject().setActive(true);
    // Only frames run while the panel is active count: 3 * 0.025 = 0.075 s of 0.25 s gives 0.3.
    // Had the ten earlier frames counted as well, the fade would already be complete.
    frames(3, 0.025);
    EXPECT_NEAR(panel->opacity(), 0.3f, 1e-4f);
}

// The slide has to shift the widget's offsets by the change in its own offset, not write stored
// positions back, or the height added midway would be lost. Halfway between {-300, 0} and {0, 20}
// the shift is (-150, 10).
TEST_F(UiPanels, SlideMovesTheOffsetsAndKeepsOtherLayoutChanges) {
    Widget* widget = nullptr;
    SlidePanel* slide = nullptr;
    open([&](Scene& s) {
        widget = &make<Widget>(s, "Drawer");
        place(*widget, {0, 0, 100, 50});
        slide = &widget->gameObject().addComponent<SlidePanel>();
        slide->hiddenOffset = {-300, 0};
        slide->shownOffset = {0, 20};
    });
    EXPECT_EQ(widget->rect(), (Rect{-300, 0, -200, 50}));  // starts out of view
    Time::setTimeScale(0);
    slide->playForward();
    frames(5, 0.025);
    EXPECT_NEAR(widget->offsetMin.x, -150, 1e-3f);
    EXPECT_NEAR(widget->offsetMin.y, 10, 1e-3f);
    widget->offsetMax.y += 30;  // the drawer grows meanwhile
    frames(6, 0.025);
    EXPECT_TRUE(slide->isFullyShown());
    // The top edge is the original 50, plus 20 from the shown offset, plus the 30 added on the
    // way: 100.
    EXPECT_EQ(widget->rect(), (Rect{0, 20, 100, 100}));
    slide->setProgress(0);
    EXPECT_EQ(widget->rect(), (Rect{-300, 0, -200, 80}));
    EXPECT_FALSE(slide->isAnimating());
}

// Opacity is a product up the parent chain. The label has its own 0.5, times 0.8 and 0.5 from the
// two panels, times 0.5 from the root, which makes 0.1. Outer's colour alpha counts for Outer
// alone: 0.2 * 0.5 * 0.5 = 0.05.
TEST_F(UiOpacity, OwnAlphaTimesEveryPanelAndRootAbove) {
    UIRoot* root = nullptr;
    Widget *outer = nullptr, *label = nullptr;
    open([&](Scene& s) {
        root = &make<UIRoot>(s, "Canvas");
        outer = &make<Widget>(s, "Outer", &root->gameObject());
        outer->color.a = 0.2f;  // a backdrop's alpha does not fade what is on it
        outer->gameObject().addComponent<FadePanel>().setOpacity(0.5f);
        GameObject& inner = s.create("Inner", &outer->gameObject());
        inner.addComponent<FadePanel>().setOpacity(0.8f);
        label = &make<Label>(s, "Text", &inner);
        label->color.a = 0.5f;
    });
    root->setAlpha(0.5f);
    struct Case {
        Widget* widget;
        float opacity;
    } cases[] = {{root, 0.5f}, {outer, 0.05f}, {label, 0.1f}};
    for (auto& c : cases) {
        EXPECT_NEAR(c.widget->effectiveOpacity(), c.opacity, 1e-6f) << c.widget->name();
        EXPECT_TRUE(c.widget->isShown()) << c.widget->name();
    }
    root->setAlpha(0);
    for (auto& c : cases) {
        EXPECT_FALSE(c.widget->isShown()) << c.widget->name();
        EXPECT_NE(c.widget->hiddenReason().find("\"Canvas\""), std::string::npos);
    }
}

// Handler calls in the order they ran, written as object name, dot, handler name. The log outlives
// a single test, so it has to be cleared before calls are compared.
std::vector<std::string> gCalls;

// A button target with one logging handler per name. The object's name is read when the handler
// runs, so two Menus on different objects leave different entries, such as PauseMenu.Back and
// EndMenu.Back.
class Menu : public Behaviour {
public:
    Menu() {
        // The lambda copies h, since the loop variable is gone by the time a button is pressed.
        for (std::string h : {"Resume", "Hidden", "Settings", "Shop", "Quit", "Restart", "Pause",
                              "Back", "Continue", "Sit", "Boo", "OpenAd", "Challenge"})
            handler(h, [this, h] { gCalls.push_back(name() + "." + h); });
    }
};

// Shares the handler name Restart with Menu, so a bare "Restart" matches two classes and a request
// has to name the class.
class Hud : public Behaviour {
public:
    Hud() {
        handler("Restart", [this] { gCalls.push_back(name() + ".Restart"); });
    }
};

TEST_F(UiPress, PressesOnlyWhatAPlayerCouldPressAndSaysWhyNot) {
    open([](Scene& s) {
        auto& pause = s.create("PauseMenu").addComponent<Menu>();
        auto& end = s.create("EndMenu").addComponent<Menu>();
        auto& hud = s.create("Hud").addComponent<Hud>();
        GameObject& canvas = make<UIRoot>(s, "Canvas").gameObject();
        // Each in a cell of its own, so that none covers another.
        int cell = 0;
        auto nextCell = [&]() -> Rect {
            const float x = 10.0f + 120 * static_cast<float>(cell % 10);
            const float y = 10.0f + 120 * static_cast<float>(cell++ / 10);
            return {x, y, x + 100, y + 100};
        };
        auto button = [&](const char* name, Behaviour& target, const char* handler,
                          GameObject* parent) -> Button& {
            auto& b = make<Button>(s, name, parent ? parent : &canvas);
            place(b, nextCell());
            b.bind(target, handler);
            return b;
        };
        button("ResumeButton", pause, "Resume", nullptr);
        button("HiddenButton", pause, "Hidden", nullptr).gameObject().setActive(false);
        GameObject& offPanel = s.create("OffPanel", &canvas);
        offPanel.setActive(false);
        button("SettingsButton", pause, "Settings", &offPanel);
        GameObject& faded = s.create("FadedPanel", &canvas);
        faded.addComponent<FadePanel>().setOpacity(0);
        button("ShopButton", pause, "Shop", &faded);
        button("QuitButton", pause, "Quit", nullptr).interactable = false;
        button("RestartButton", pause, "Restart", nullptr);
        button("HudRestart", hud, "Restart", nullptr);
        button("PauseA", pause, "Pause", nullptr).setEnabled(false);
        button("PauseB", pause, "Pause", nullptr);
        button("BackPause", pause, "Back", &offPanel);
        button("BackEnd", end, "Back", nullptr);
        // Picture-faced buttons whose face is hidden or faded out.
        auto faced = [&](const char* name, const char* handler) -> Picture& {
            Button& b = button(name, pause, handler, nullptr);
            auto& face = b.gameObject().addComponent<Picture>();
            face.anchorMin = b.anchorMin, face.anchorMax = b.anchorMax;
            face.offsetMin = b.offsetMin, face.offsetMax = b.offsetMax;
            return face;
        };
        faced("SitButton", "Sit").setEnabled(false);
        faced("BooButton", "Boo").color.a = 0;
        faced("AdTap", "OpenAd");
        auto& tap = make<TapArea>(s, "TapToContinue", &canvas);
        place(tap, nextCell());
        tap.color.a = 0;
        tap.bind(pause, "Continue");
        // Rows of one list: the same button in each, told apart by the row's name.
        for (const char* row : {"RowA", "RowB"}) {
            auto& menu = s.create(row, &canvas).addComponent<Menu>();
            button("ChallengeButton", menu, "Challenge", &menu.gameObject());
        }
    });
    struct Case {
        const char* request;
        const char* called;  // empty: nothing pressed
        std::vector<std::string> errorParts;
    } cases[] = {
        {"Resume", "PauseMenu.Resume", {}},
        {"Hidden", "", {"\"HiddenButton\"", "switched off"}},
        {"Settings", "", {"\"SettingsButton\"", "inside switched-off \"OffPanel\""}},
        {"Shop", "", {"\"ShopButton\"", "\"FadedPanel\" at opacity 0"}},
        {"Quit", "", {"\"QuitButton\"", "not interactable"}},
        {"Nope", "", {"unknown handler"}},
        {"Restart", "", {"ambiguous", "Hud, Menu"}},
        {"Hud.Restart", "Hud.Restart", {}},
        {"Menu.Restart", "PauseMenu.Restart", {}},
        {"Hud.Resume", "", {"unknown handler", "Menu"}},
        // Disabled first button, pressable second one for the same target.
        {"Pause", "PauseMenu.Pause", {}},
        // Two menus of one class; only the end menu's button is on screen.
        {"Back", "EndMenu.Back", {}},
        // Draws nothing, yet can be tapped.
        {"Continue", "PauseMenu.Continue", {}},
        {"Sit", "", {"\"SitButton\"", "faceless", "disabled"}},
        {"Boo", "", {"\"BooButton\"", "faceless", "transparent"}},
        {"OpenAd", "PauseMenu.OpenAd", {}},
        {"Challenge", "", {"ambiguous", "\"RowA\", \"RowB\""}},
        {"RowB/Challenge", "RowB.Challenge", {}},
        {"RowA/Menu.Challenge", "RowA.Challenge", {}},
        {"RowC/Challenge", "", {"unknown handler"}},
    };
    for (auto& c : cases) {
        gCalls.clear();
        PressOutcome outcome = pressHandler(c.request);
        bool expectPressed = *c.called != '\0';
        EXPECT_EQ(outcome.pressed, expectPressed) << c.request << ": " << outcome.error;
        EXPECT_EQ(gCalls,
                  expectPressed ? std::vector<std::string>{c.called} : std::vector<std::string>{})
            << c.request;
        if (expectPressed) {
            EXPECT_EQ(outcome.error, "") << c.request;
            continue;
        }
        EXPECT_NE(outcome.error.find(std::string("\"") + c.request + "\""), std::string::npos)
            << outcome.error;
        // The refusals that name a button are of one bound but not pressable now: a script
        // waits for those, never for an unknown or ambiguous handler.
        EXPECT_EQ(outcome.blocked, c.errorParts.front().front() == '"') << c.request;
        for (auto& part : c.errorParts)
            EXPECT_NE(outcome.error.find(part), std::string::npos)
                << c.request << ": " << outcome.error;
    }
}

// The limit counts characters while the caret counts bytes: with a limit of 3, the accented letter
// takes two bytes, so "h", it and "l" leave the caret at 4. Text goes in at the caret until the
// limit is reached, so "Hell" with the caret at 1 takes only the X of "XY". A limit of 0 means
// none.
TEST_F(UiInputField, TypingKeepsToTheCharacterLimitAndTheCaret) {
    constexpr std::size_t kEnd = std::string::npos;
    struct Case {
        std::size_t limit;
        const char* initial;
        std::size_t caret;
        const char* typed;
        std::string text;
        std::size_t caretAfter;
    } cases[] = {
        {5, "", kEnd, "Hello world", "Hello", 5},
        {5, "Hell", 1, "XY", "HXell", 2},
        {4, "abcd", kEnd, "e", "abcd", 4},
        {0, "ab", kEnd, "cdefgh", "abcdefgh", 8},
        {3, "abcdef", kEnd, "", "abc", 3},
        {3, "", kEnd, "h\xC3\xA9llo", "h\xC3\xA9l", 4},  // characters, not bytes
    };
    InputField* field = nullptr;
    open([&](Scene& s) { field = &make<InputField>(s, "Name"); });
    for (auto& c : cases) {
        // The limit is set before the text, so the starting text meets its own case's limit and
        // not the previous one.
        field->characterLimit = c.limit;
        field->setText(c.initial);
        field->setCaret(c.caret);
        field->type(c.typed);
        EXPECT_EQ(field->text(), c.text) << c.initial << " + " << c.typed;
        EXPECT_EQ(field->caret(), c.caretAfter) << c.initial << " + " << c.typed;
    }
}

TEST_F(UiInputField, BackspaceAndCaretKeepWholeCharactersAndEndEditCallsTheHandler) {
    InputField* field = nullptr;
    Menu* menu = nullptr;
    open([&](Scene& s) {
        field = &make<InputField>(s, "Name");
        menu = &s.create("PauseMenu").addComponent<Menu>();
    });
    // The accented letter takes bytes 1 and 2, so a caret may stand at 0, 1, 3 or 4. Position 2
    // moves on to 3, and backspace then removes both bytes and leaves the caret at 1.
    field->setText("h\xC3\xA9!");
    field->setCaret(2);  // inside the two bytes of the accented letter
    EXPECT_EQ(field->caret(), 3u);
    field->backspace();
    EXPECT_EQ(field->text(), "h!");
    EXPECT_EQ(field->caret(), 1u);

    gCalls.clear();
    field->bindEndEdit(*menu, "Resume");
    field->focused = true;
    field->endEdit();
    EXPECT_FALSE(field->focused);
    EXPECT_EQ(gCalls, std::vector<std::string>{"PauseMenu.Resume"});
}

TEST_F(UiAnimationPlayer, UnknownClipIsLoggedOnceAndIgnored) {
    AnimationPlayer* player = nullptr;
    open([&](Scene& s) { player = &s.create("Banner").addComponent<AnimationPlayer>(); });
    player->addClip({"Pulse", 1, true, true, nullptr});
    // The capture has to exist before the first play() to collect its message.
    log::Capture capture;
    EXPECT_FALSE(player->play("Fly"));
    frames(2);
    EXPECT_FALSE(player->play("Fly"));
    auto lines = capture.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](auto& l) { return l.find("\"Fly\"") != std::string::npos; }),
              1);
    EXPECT_FALSE(player->isPlaying());
    EXPECT_TRUE(player->play("Pulse"));
    EXPECT_EQ(player->currentClip(), "Pulse");
}

// The callback receives progress from 0 to 1. After three frames of 0.1 s the looping 0.25 s clip
// has wrapped once, leaving 0.05 s, or 0.2 of its length. The short clip without a loop rests at 1
// and stops, while the game-time clip stays at 0 and still counts as playing.
TEST_F(UiAnimationPlayer, ClipsRunOnTheirOwnClockAndLoopOrFinish) {
    struct Case {
        const char* name;
        bool realTime;
        bool loop;
        float duration;
        float pose;  // after 0.3 s of real time at time scale 0
        bool playing;
    } cases[] = {
        {"RealOnce", true, false, 1, 0.3f, true},
        {"GameOnce", false, false, 1, 0.0f, true},
        {"RealLoop", true, true, 0.25f, 0.2f, true},
        {"RealShort", true, false, 0.25f, 1.0f, false},
    };
    std::vector<AnimationPlayer*> players;
    // -1 is not a possible progress, so a callback that never ran fails even where 0 is expected.
    std::vector<float> poses(std::size(cases), -1);
    open([&](Scene& s) {
        for (std::size_t i = 0; i < std::size(cases); ++i)
            players.push_back(&s.create(cases[i].name).addComponent<AnimationPlayer>());
    });
    for (std::size_t i = 0; i < players.size(); ++i) {
        auto& c = cases[i];
        // The clip takes loop before realTime, the reverse of their order in Case. The callback
        // copies i, which the loop goes on changing, and refers to poses, which must therefore
        // outlive the frames run below.
        players[i]->addClip(
            {c.name, c.duration, c.loop, c.realTime, [&poses, i](float t) { poses[i] = t; }});
        players[i]->play(c.name);
    }
    Time::setTimeScale(0);
    frames(3, 0.1);
    for (std::size_t i = 0; i < players.size(); ++i) {
        EXPECT_NEAR(poses[i], cases[i].pose, 1e-4f) << cases[i].name;
        EXPECT_EQ(players[i]->isPlaying(cases[i].name), cases[i].playing) << cases[i].name;
    }
}

// The whole dump is compared, so an extra entry fails just as a missing one does; this is how the
// unnamed label and Fader are shown to be left out. A repeated name gets a number, as in Item#2.
// Opacities of 1 and 0.5 are exact in binary, so no tolerance is needed.
TEST_F(UiDump, ListsNamedWidgetsWithWhatTheyShow) {
    open([](Scene& s) {
        GameObject& canvas = make<UIRoot>(s, "Canvas").gameObject();
        make<Label>(s, "Title", &canvas).text = "Hide & Seek";
        make<Picture>(s, "Bar", &canvas).setFillAmount(1.5f);
        make<Button>(s, "Play", &canvas).interactable = false;
        make<Label>(s, "Item", &canvas).text = "a";
        make<Label>(s, "Item", &canvas).text = "b";
        GameObject& fader = s.create("Fader", &canvas);  // no widget, not listed
        fader.addComponent<FadePanel>().setOpacity(0.5f);
        make<Label>(s, "Hint", &fader).text = "Hold to run";
        make<Label>(s, "Off", &canvas).gameObject().setActive(false);
        make<Label>(s, "", &canvas);
        make<InputField>(s, "NameField", &canvas).setText("Sam");
        make<TapArea>(s, "Tap", &canvas);
        make<Picture>(s, "Portrait", &canvas).sprite = "avatar_boy";
        // Kept across scene loads (a notification bar): listed too.
        dontDestroyOnLoad(make<Label>(s, "Kept").gameObject());
    });
    // Keys vary with the widget: Bar has no sprite set and so no "sprite" key, and its fill of 1.5
    // is reported as 1. A switched-off label stays listed, with visible false.
    EXPECT_EQ(dumpWidgets(), nlohmann::json::parse(R"({
        "Canvas": {"type": "UIRoot", "visible": true, "opacity": 1.0},
        "Title": {"type": "Label", "visible": true, "opacity": 1.0, "text": "Hide & Seek"},
        "Bar": {"type": "Picture", "visible": true, "opacity": 1.0, "fill": 1.0},
        "Play": {"type": "Button", "visible": true, "opacity": 1.0, "interactable": false},
        "Item": {"type": "Label", "visible": true, "opacity": 1.0, "text": "a"},
        "Item#2": {"type": "Label", "visible": true, "opacity": 1.0, "text": "b"},
        "Hint": {"type": "Label", "visible": true, "opacity": 0.5, "text": "Hold to run"},
        "Off": {"type": "Label", "visible": false, "opacity": 1.0, "text": ""},
        "NameField": {"type": "InputField", "visible": true, "opacity": 1.0, "text": "Sam"},
        "Tap": {"type": "TapArea", "visible": true, "opacity": 1.0, "interactable": true},
        "Portrait": {"type": "Picture", "visible": true, "opacity": 1.0, "fill": 1.0,
                     "sprite": "avatar_boy"},
        "Kept": {"type": "Label", "visible": true, "opacity": 1.0, "text": ""}
    })"));
}

TEST_F(UiJoystick, FoundByNameEvenSwitchedOffAndReadsItsInputAxes) {
    Joystick* camera = nullptr;
    open([&](Scene& s) {
        make<Joystick>(s, "Left");
        camera = &make<Joystick>(s, "Right");
        camera->joystickName = "CameraMovement";
        camera->fixedInPlace = false;
        camera->gameObject().setActive(false);
    });
    // The lookup uses joystickName, not the object's name, which is "Right" here.
    EXPECT_EQ(Joystick::find("CameraMovement"), camera);
    EXPECT_EQ(Joystick::find("Steering"), nullptr);
    Input::setJoystick("CameraMovement", 0.25f, -2);
    EXPECT_EQ(camera->axis("Horizontal"), 0.25f);
    EXPECT_EQ(camera->axis("Vertical"), -1.0f);
    // Input is shared state, so the values are cleared to keep them out of later tests.
    Input::reset();
}

// While a replay plays, whoever sits at the controls drives only the viewer: the match takes
// the replay's own feeds and presses, and the bar's buttons.
TEST_F(UiPress, DuringAReplayOnlyItsFeedsAndTheViewersBarReachTheMatch) {
    Button* sit = nullptr;
    Button* bar = nullptr;
    open([&](Scene& s) {
        auto& hud = s.create("Hud").addComponent<Hud>();
        GameObject& canvas = make<UIRoot>(s, "Canvas").gameObject();
        sit = &make<Button>(s, "SitButton", &canvas);
        place(*sit, {10, 10, 110, 110});
        sit->bind(hud, "Restart");
        bar = &make<Button>(s, "BarButton", &canvas);
        place(*bar, {200, 10, 300, 110});
        bar->bind(hud, "Restart");
        bar->viewerControl = true;
    });
    struct Told : InputObserver {
        int feeds = 0;
        void onInput(const InputEvent&) override { ++feeds; }
    } told;
    Input::setObserver(&told);
    Input::setReplaying(true);
    gCalls.clear();
    EXPECT_FALSE(sit->press());
    EXPECT_TRUE(bar->press());
    Input::setJoystick("Movement", 0.5f, 0);
    Input::setKey("Escape", true);
    EXPECT_EQ(Input::joystickAxis("Movement", "Horizontal"), 0);
    EXPECT_FALSE(Input::getKey("Escape"));
    EXPECT_EQ(Input::viewerAxis("Movement", "Horizontal"), 0.5f);
    EXPECT_EQ(told.feeds, 0) << "the viewer's input and presses are not the match's";
    {
        Input::ReplayFeed feeding;
        EXPECT_TRUE(sit->press());
        Input::setJoystick("Movement", 0, -1);
    }
    EXPECT_EQ(Input::joystickAxis("Movement", "Vertical"), -1.0f);
    EXPECT_EQ(told.feeds, 2);
    EXPECT_EQ(gCalls.size(), 2u);
    Input::setReplaying(false);
    Input::setObserver(nullptr);
    EXPECT_TRUE(sit->press());
    Input::reset();
}

}  // namespace
}  // namespace hs

namespace hs {
namespace {

// A caption on a picture-faced button hides and fades with its face and follows its sprite.
TEST(UiCaption, FollowsItsFacesSwitchAlphaAndSprite) {
    test::EngineFixture f;
    Picture* face = nullptr;
    Label* text = nullptr;
    f.open([&](Scene& s) {
        GameObject& button = s.create("Sit");
        face = &button.addComponent<Picture>();
        face->sprite = "sit";
        GameObject& caption = s.create("SitCaption", &button);
        text = &caption.addComponent<Label>();
        text->color.a = 0.8f;
        // The caption reads the picture on its parent object and drives the label on its own
        // object.
        caption.addComponent<Caption>().textBySprite = {{"sit", "Sit"}, {"stand", "Stand"}};
    });
    f.frames(1);
    EXPECT_EQ(text->text, "Sit");
    face->sprite = "stand";
    face->color.a = 0.5f;
    f.frames(1);
    EXPECT_EQ(text->text, "Stand");
    // The label's own 0.8 times the face's 0.5.
    EXPECT_FLOAT_EQ(text->color.a, 0.4f);
    face->setEnabled(false);
    f.frames(1);
    EXPECT_FALSE(text->isShown());
}

// An icon beside a label (a coin beside its amount) shows while the label shows a text.
TEST(UiCaption, BesideALabelShowsWhileTheLabelHasText) {
    test::EngineFixture f;
    Label* amount = nullptr;
    Picture* icon = nullptr;
    f.open([&](Scene& s) {
        GameObject& price = s.create("Price");
        amount = &price.addComponent<Label>();
        GameObject& coin = s.create("PriceCoin", &price);
        icon = &coin.addComponent<Picture>();
        coin.addComponent<Caption>();
    });
    f.frames(1);
    EXPECT_FALSE(icon->isShown()) << "a coin beside no amount";
    amount->text = "500";
    f.frames(1);
    EXPECT_TRUE(icon->isShown());
    // The text is still "500" here, but a disabled label does not count as showing it.
    amount->setEnabled(false);
    f.frames(1);
    EXPECT_FALSE(icon->isShown());
}

}  // namespace
}  // namespace hs
