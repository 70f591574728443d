// The windowed backend's layout logic: how the reference canvas sits in a window, the order
// widgets are drawn in, and what a click lands on.
#include <gtest/gtest.h>

#include "engine_fixture.hpp"
#include "platform/desktop/canvas_fit.hpp"
#include "platform/ui/button.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/joystick.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/slide_panel.hpp"
#include "platform/ui/ui_query.hpp"
#include "platform/ui/ui_root.hpp"
#include "platform/ui/ui_tree.hpp"

namespace hs {
namespace {

using test::EngineFixture;

// The canvas fills the window: the reference size grown to the window's shape, so that a
// wide phone or a portrait screen gets more room at its edges rather than bands.
TEST(DesktopCanvasFit, GrowsTheCanvasToTheWindowsShapeAndFillsIt) {
    struct Case {
        int w, h;
        float scale, canvasW, canvasH;
    } cases[] = {
        {1280, 720, 1, 1280, 720},
        {2560, 1440, 2, 1280, 720},  // reference and twice it
        {1920, 720, 1, 1920, 720},
        {2400, 1080, 1.5f, 1600, 720},  // wider
        {1280, 1024, 1, 1280, 1024},
        {640, 480, 0.5f, 1280, 960},  // taller
        {1080, 2400, 0.84375f, 1280, 2844.444f},
        {800, 450, 0.625f, 1280, 720},
    };
    for (auto& c : cases) {
        CanvasFit f = CanvasFit::fit(c.w, c.h);
        EXPECT_FLOAT_EQ(f.scale, c.scale) << c.w << "x" << c.h;
        EXPECT_NEAR(f.canvas.x, c.canvasW, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(f.canvas.y, c.canvasH, 0.01f) << c.w << "x" << c.h;
        EXPECT_NEAR(f.canvas.x * f.scale, c.w, 0.01f) << "no band beside the canvas";
        EXPECT_NEAR(f.canvas.y * f.scale, c.h, 0.01f) << "no band above or below";
        // A window point (y down) and its canvas point (y up) map back and forth.
        for (UiVec2 p : {UiVec2{0, 0}, UiVec2{640, 360}, UiVec2{1280, 720}, UiVec2{100, 650}}) {
            UiVec2 px = f.toPixels(p);
            UiVec2 back = f.toCanvas(px.x, static_cast<float>(c.h) - px.y);
            EXPECT_NEAR(back.x, p.x, 1e-3f) << c.w << "x" << c.h;
            EXPECT_NEAR(back.y, p.y, 1e-3f) << c.w << "x" << c.h;
        }
    }
}

TEST(DesktopCanvasFit, TheTopLeftOfTheWindowIsTheTopOfTheCanvas) {
    CanvasFit f = CanvasFit::fit(1280, 720);
    UiVec2 topLeft = f.toCanvas(0, 0);
    EXPECT_FLOAT_EQ(topLeft.x, 0);
    EXPECT_FLOAT_EQ(topLeft.y, 720);
    // A minimised window reports no size; nothing divides by zero.
    CanvasFit none = CanvasFit::fit(0, 0);
    // A zero scale would make toCanvas divide by zero and spread infinities or NaNs into hit
    // testing.
    EXPECT_GT(none.scale, 0);
    UiVec2 p = none.toCanvas(0, 0);
    EXPECT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
}

// Creates an object with one widget of type T. Both anchors sit at zero, so the rectangle is a
// plain position counted from the parent widget's lower left corner: an icon at 20 to 60 in a
// button that starts at x = 500 covers 520 to 560.
template <class T>
T& make(Scene& scene, const std::string& name, Rect r, int depth = 0,
        GameObject* parent = nullptr) {
    T& w = scene.create(name, parent).addComponent<T>();
    w.anchorMin = w.anchorMax = {0, 0};
    w.offsetMin = {r.xMin, r.yMin};
    w.offsetMax = {r.xMax, r.yMax};
    w.depth = depth;
    return w;
}

class Clicker : public Behaviour {};

// Joins the test framework's fixture with the engine one, which supplies the engine, open and
// pressHandler used below.
class DesktopHitTest : public ::testing::Test, public EngineFixture {};

// Equal depths fall back to the order of the object tree, not the order of creation.
TEST_F(DesktopHitTest, DrawOrderIsByDepthThenTreeOrder) {
    std::vector<std::string> names;
    open([&](Scene& s) {
        auto& parent = make<Picture>(s, "Parent", {0, 0, 100, 100});
        make<Picture>(s, "FirstChild", {0, 0, 10, 10}, 0, &parent.gameObject());
        make<Picture>(s, "OnTop", {0, 0, 10, 10}, 5);
        make<Picture>(s, "Other", {0, 0, 10, 10});
        // Made last but a child of the first object: drawn with its parent's subtree.
        make<Picture>(s, "LateChild", {0, 0, 10, 10}, 0, &parent.gameObject());
        make<Picture>(s, "Below", {0, 0, 10, 10}, -1);
        // A panel's background with a high depth still leaves its contents on top.
        auto& panel = make<Picture>(s, "PanelBack", {0, 0, 10, 10}, 3);
        make<Label>(s, "PanelText", {0, 0, 10, 10}, 1, &panel.gameObject());
    });
    // PanelText asks for depth 1 under a parent of 3, yet comes right after that parent and before
    // OnTop at 5: a child is not drawn below the widget that contains it.
    for (Widget* w : widgetsInDrawOrder(engine)) names.push_back(w->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Below", "Parent", "FirstChild", "LateChild",
                                               "Other", "PanelBack", "PanelText", "OnTop"}));
}

// Widgets are sorted by the depth of their canvas first and by their own depth second. Cover has
// 1216, more than the overlay's 1000, but belongs to a canvas of depth 0 and so stays underneath.
TEST_F(DesktopHitTest, ACanvasCoversTheCanvasesBelowItWhateverTheirWidgetDepths) {
    std::vector<std::string> names;
    open([&](Scene& s) {
        auto& menu = make<UIRoot>(s, "Menu", {0, 0, 1280, 720});
        make<Picture>(s, "Cover", {0, 0, 1280, 720}, 1216, &menu.gameObject());
        auto& overlay = make<UIRoot>(s, "Overlay", {0, 0, 1280, 720}, 1000);
        make<Picture>(s, "Ad", {0, 0, 1280, 720}, 1000, &overlay.gameObject());
        make<Picture>(s, "Loose", {0, 0, 10, 10}, 5);  // under no canvas: canvas 0
    });
    for (Widget* w : widgetsInDrawOrder(engine)) names.push_back(w->name());
    EXPECT_EQ(names, (std::vector<std::string>{"Menu", "Loose", "Cover", "Overlay", "Ad"}));
    // The point lies in both Cover and Ad, so the click must follow the drawing order.
    EXPECT_EQ(hitTest(widgetsInDrawOrder(engine), {640, 360}).top->name(), "Ad");
}

TEST_F(DesktopHitTest, AClickLandsOnTheTopmostPressableUnderIt) {
    Button *plain = nullptr, *withIcon = nullptr, *underLabel = nullptr, *low = nullptr,
           *high = nullptr, *inHidden = nullptr, *inFaded = nullptr, *disabled = nullptr,
           *below = nullptr;
    InputField* field = nullptr;
    Joystick* stick = nullptr;
    open([&](Scene& s) {
        plain = &make<Button>(s, "Plain", {100, 100, 300, 200});
        // Overlaps only the upper right corner of Plain, so (275, 175) meets the picture while
        // (150, 150) still reaches the button.
        make<Picture>(s, "Overlay", {250, 150, 400, 300}, 5);
        withIcon = &make<Button>(s, "WithIcon", {500, 100, 700, 200});
        make<Picture>(s, "Icon", {20, 20, 60, 60}, 1, &withIcon->gameObject());
        underLabel = &make<Button>(s, "UnderLabel", {800, 100, 1000, 200});
        make<Label>(s, "Caption", {800, 100, 1000, 200}, 10);
        low = &make<Button>(s, "Low", {100, 300, 200, 350}, 1);
        high = &make<Button>(s, "High", {100, 300, 200, 350}, 2);
        GameObject& hidden = s.create("Hidden");
        // The high depth makes sure that nothing but the switched-off parent can explain a miss.
        inHidden = &make<Button>(s, "InHidden", {500, 300, 600, 350}, 50, &hidden);
        hidden.setActive(false);
        GameObject& faded = s.create("Faded");
        // Here the object stays active and only its opacity is zero; its buttons must still not
        // take clicks.
        faded.addComponent<FadePanel>().setOpacity(0);
        inFaded = &make<Button>(s, "InFaded", {700, 300, 800, 350}, 50, &faded);
        disabled = &make<Button>(s, "Disabled", {900, 300, 1000, 350});
        disabled->interactable = false;
        // A picture-faced button over a plain one: with its face hidden the click goes
        // through to what is below.
        below = &make<Button>(s, "BelowFaceless", {100, 500, 300, 560});
        Button& faceless = make<Button>(s, "Faceless", {100, 500, 300, 560}, 9);
        faceless.gameObject().addComponent<Picture>().setEnabled(false);
        // Nothing lies under this one, so a click that passes through its transparent face is
        // caught by nothing at all.
        Button& clear = make<Button>(s, "ClearFace", {400, 500, 600, 560}, 9);
        clear.gameObject().addComponent<Picture>().color.a = 0;
        field = &make<InputField>(s, "Name", {100, 400, 400, 460});
        stick = &make<Joystick>(s, "Stick", {1000, 400, 1200, 600});
    });
    std::vector<Widget*> order = widgetsInDrawOrder(engine);
    // A null button with caught set means that something swallowed the click; with caught unset
    // the click met nothing. The second flag keeps these two outcomes apart.
    struct Case {
        const char* what;
        UiVec2 at;
        Button* button;
        bool caught;  // something catches the click, pressable or not
    } cases[] = {
        {"a plain button", {150, 150}, plain, true},
        {"a picture over a button swallows the click", {275, 175}, nullptr, true},
        {"an icon presses the button it belongs to", {530, 130}, withIcon, true},
        {"a label lets the click through", {900, 150}, underLabel, true},
        {"the higher depth wins", {150, 325}, high, true},
        {"a button in a switched-off panel", {550, 325}, nullptr, false},
        {"a button in a panel faded out", {750, 325}, nullptr, false},
        {"a disabled button still catches the click", {950, 325}, disabled, true},
        {"a button with a disabled face lets the click through", {150, 530}, below, true},
        {"a button with a transparent face lets the click through", {500, 530}, nullptr, false},
        {"empty canvas", {640, 650}, nullptr, false},
        {"right edge is outside", {300, 120}, nullptr, false},
    };
    for (auto& c : cases) {
        // The edges are half open: Plain ends at x = 300, so a click at exactly 300 misses it and
        // two adjoining widgets never both claim a point.
        UiHit hit = hitTest(order, c.at);
        EXPECT_EQ(hit.button, c.button) << c.what;
        EXPECT_EQ(hit.top != nullptr, c.caught) << c.what;
    }
    // Text fields and joysticks are reported in members of their own, apart from the button.
    EXPECT_EQ(hitTest(order, {200, 430}).field, field);
    EXPECT_EQ(hitTest(order, {1100, 500}).stick, stick);
    (void)low;
    (void)inHidden;
    (void)inFaded;
}

// Offers two named handlers that do nothing. The buttons bind to them by name, and pressHandler
// uses the same names to find which button to press.
class Dialogs : public Behaviour {
public:
    Dialogs() {
        handler("First", [] {});
        handler("Second", [] {});
    }
};

TEST_F(DesktopHitTest, TheDialogShownLastIsDrawnAndPressedOnTopOfItsSiblings) {
    SlidePanel *first = nullptr, *second = nullptr;
    open([&](Scene& s) {
        auto& target = s.create("Menu").addComponent<Dialogs>();
        auto& canvas = make<UIRoot>(s, "Canvas", {0, 0, 1280, 720});
        make<Picture>(s, "Backdrop", {0, 0, 1280, 720}, 5, &canvas.gameObject());
        auto dialog = [&](const char* name, int depth, const char* handler) -> SlidePanel& {
            auto& back = make<Picture>(s, name, {340, 160, 940, 560}, depth, &canvas.gameObject());
            auto& button = make<Button>(s, std::string(name) + "Button", {200, 150, 400, 250},
                                        depth + 1, &back.gameObject());
            button.bind(target, handler);
            return back.gameObject().addComponent<SlidePanel>();
        };
        first = &dialog("First", 10, "First");
        second = &dialog("Second", 20, "Second");
        make<Picture>(s, "Toolbar", {0, 650, 1280, 720}, 30, &canvas.gameObject());
    });
    auto names = [&] {
        std::vector<std::string> out;
        for (Widget* w : widgetsInDrawOrder(engine)) out.push_back(w->name());
        return out;
    };
    using Names = std::vector<std::string>;
    // Slid all the way out, the dialogs are hidden, not parked beyond an edge.
    EXPECT_EQ(names(), (Names{"Canvas", "Backdrop", "Toolbar"}));
    for (SlidePanel* dialog : {second, first}) {
        dialog->playForward();
        dialog->setProgress(1);
    }
    // The first dialog, shown last, moves above the second; what is drawn around them stays.
    EXPECT_EQ(names(), (Names{"Canvas", "Backdrop", "Second", "SecondButton", "First",
                              "FirstButton", "Toolbar"}));
    EXPECT_EQ(hitTest(widgetsInDrawOrder(engine), {640, 360}).button->name(), "FirstButton");
    EXPECT_TRUE(pressHandler("First").pressed);
    PressOutcome covered = pressHandler("Second");
    EXPECT_FALSE(covered.pressed);
    EXPECT_NE(covered.error.find("covered by \"FirstButton\""), std::string::npos) << covered.error;
    second->playForward();
    EXPECT_TRUE(pressHandler("Second").pressed);
    EXPECT_FALSE(pressHandler("First").pressed);
}

// The persistent scene's widgets must appear in the same list as the loaded scene's, last in
// drawing order and first to be hit.
TEST_F(DesktopHitTest, WidgetsThatSurviveSceneLoadsDrawOverTheScene) {
    open([&](Scene& s) { make<Picture>(s, "SceneWide", {0, 0, 1280, 720}, 100); });
    Scene& kept = engine.persistentScene();
    Widget* toast = nullptr;
    {
        ConstructionScope scope(kept);
        toast = &make<Picture>(kept, "Toast", {0, 0, 1280, 720}, 2000);
    }
    auto order = widgetsInDrawOrder(engine);
    // Asserted rather than expected, because back() on an empty list would be undefined.
    ASSERT_EQ(order.size(), 2u);
    EXPECT_EQ(order.back(), toast);
    EXPECT_EQ(hitTest(order, {640, 360}).top, toast);
}

}  // namespace
}  // namespace hs
