#include "scenes/sprite_sheet.hpp"

#include <utility>

#include "platform/log.hpp"
#include "platform/services/icon_font.hpp"
#include "platform/services/painter.hpp"
#include "scenes/assets.hpp"

namespace hs {

namespace {

struct IconEntry {
    const char* sprite;
    char32_t codepoint;  // in the Material Icons font
};

// Settings switches show the state they are in; in-match buttons the action they take.
constexpr IconEntry kIcons[] = {
    {"volume_on", 0xE050},     {"volume_off", 0xE04F},    {"music_on", 0xE405},
    {"music_off", 0xE440},     {"vibration_on", 0xE62D},  {"vibration_off", 0xE201},
    {"sit", 0xE903},           {"stand", 0xE536},         {"icon_pause", 0xE034},
    {"icon_play", 0xE037},     {"icon_timer", 0xE425},    {"icon_gift", 0xE8F6},
    {"icon_settings", 0xE8B8}, {"icon_store", 0xE8CC},    {"icon_share", 0xE80D},
    {"icon_star", 0xE838},     {"icon_apps", 0xE5C3},     {"icon_policy", 0xEA17},
    {"icon_info", 0xE88E},     {"icon_quit", 0xE879},     {"icon_stats", 0xE26B},
    {"icon_back", 0xE5C4},     {"icon_previous", 0xE5CB}, {"icon_next", 0xE5CC},
    {"icon_close", 0xE5CD},    {"icon_hidden", 0xE8F5},   {"icon_lock", 0xE897},
    {"icon_owned", 0xE86C},    {"icon_trophy", 0xEA23},   {"icon_caught", 0xE811},
    {"icon_touch", 0xE913},    {"icon_person", 0xE7FD},   {"icon_heart", 0xE87D},
};
constexpr int kIconSize = 96;

// The pictures painted here rather than taken from the icon font.
constexpr const char* kPainted[] = {
    "button_pause", "button_sound_on", "button_sound_off", "button_free_coins",
    "coin",         "avatar_boy",      "avatar_girl",      "tutorial_arrow"};

constexpr Color kGoldDark{0.72f, 0.47f, 0.05f, 1}, kGold{0.98f, 0.78f, 0.18f, 1};
constexpr Color kGoldLight{1, 0.92f, 0.55f, 1};

using Made = std::shared_ptr<const Image>;

// A round-cornered button face with a white icon: what the in-match buttons show.
Made buttonFace(const IconFont& icons, char32_t codepoint, Color back, float iconAt = 0.5f) {
    const int n = 128;
    Painter p(n, n);
    p.roundRect(2, 2, n - 2, n - 2, 26, Color{0, 0, 0, 0.35f});
    p.roundRect(4, 0, n - 4, n - 6, 24, back);
    if (auto icon = icons.render(codepoint, 72))
        p.stamp(*icon, n / 2.0f, n * iconAt, Color::white());
    return p.finish();
}

Made coin(const IconFont* icons) {
    Painter p(128, 128);
    p.circle(64, 66, 60, kGoldDark);
    p.circle(64, 62, 58, kGold);
    p.circle(64, 62, 46, kGoldLight);
    p.circle(64, 64, 44, kGold);
    if (icons)
        if (auto star = icons->render(0xE838, 72)) p.stamp(*star, 64, 64, kGoldDark);
    return p.finish();
}

// Four neighbouring fields share one type, so swapped colours in an initializer still compile;
// keep the order backdrop, skin, hair, shirt.
struct Portrait {
    Color backdrop, skin, hair, shirt;
    bool longHair;
};

// A friendly head-and-shoulders portrait in a round frame.
Made portrait(const Portrait& look) {
    const int n = 256;
    Painter p(n, n);
    p.circle(128, 128, 126, look.backdrop);
    p.ellipse(128, 262, 104, 84, look.shirt);        // shoulders
    p.roundRect(110, 160, 146, 200, 12, look.skin);  // neck
    if (look.longHair) {                             // locks down to the shoulders, behind the face
        p.ellipse(76, 140, 26, 70, look.hair);
        p.ellipse(180, 140, 26, 70, look.hair);
    }
    p.ellipse(128, 118, 62, 72, look.skin);  // face
    p.ellipse(66, 122, 12, 18, look.skin);   // ears
    p.ellipse(190, 122, 12, 18, look.skin);
    // Hair on top: a cap with a fringe.
    p.ellipse(128, 70, 66, 40, look.hair);
    if (look.longHair) {
        p.ellipse(84, 92, 26, 34, look.hair);
        p.ellipse(172, 92, 26, 34, look.hair);
    } else {
        p.ellipse(96, 80, 34, 22, look.hair);
    }
    const Color white{1, 1, 1, 1}, ink{0.13f, 0.1f, 0.1f, 1};
    for (float x : {104.0f, 152.0f}) {
        p.ellipse(x, 124, 11, 13, white);
        p.circle(x + 1, 126, 7, ink);
        p.circle(x + 3, 123, 2.5f, white);
    }
    const Color cheek{0.95f, 0.5f, 0.45f, 0.35f};
    p.circle(90, 148, 11, cheek);
    p.circle(166, 148, 11, cheek);
    // Smile: a dark crescent cut from an ellipse by the skin above it.
    p.ellipse(128, 154, 24, 16, Color{0.55f, 0.15f, 0.15f, 1});
    p.ellipse(128, 146, 26, 13, look.skin);
    return p.finish();
}

// A bold arrow pointing down, outlined so that it reads on any background.
Made arrow() {
    Painter p(128, 160);
    const Color outline{0.1f, 0.07f, 0.02f, 0.9f}, fill{1, 1, 1, 1};
    p.roundRect(38, 2, 90, 92, 14, outline);
    p.triangle(4, 74, 124, 74, 64, 158, outline);
    p.roundRect(46, 10, 82, 92, 10, fill);
    p.triangle(20, 82, 108, 82, 64, 146, fill);
    return p.finish();
}

// `ground` is the y of the trunk's foot, and all else scales with size. The crown's top is 1.3 +
// 0.6 = 1.9 sizes above it, so a tree of size 40 stands 76 pixels high.
void tree(Painter& p, float x, float ground, float size) {
    p.roundRect(x - size * 0.1f, ground - size * 1.1f, x + size * 0.1f, ground, 3,
                {0.42f, 0.27f, 0.14f, 1});
    p.circle(x, ground - size * 1.3f, size * 0.6f, {0.13f, 0.45f, 0.16f, 1});
    p.circle(x - size * 0.25f, ground - size * 1.45f, size * 0.35f, {0.2f, 0.58f, 0.2f, 1});
}

void palm(Painter& p, float x, float ground, float size) {
    const Color trunk{0.55f, 0.4f, 0.22f, 1}, frond{0.22f, 0.62f, 0.2f, 1};
    p.triangle(x - size * 0.08f, ground, x + size * 0.08f, ground, x + size * 0.12f,
               ground - size * 1.5f, trunk);
    // The trunk's tip, where all fronds start. For x 70, ground 232 and size 60 it lies at (77.2,
    // 142), a little to the right of the foot.
    const float tx = x + size * 0.12f, ty = ground - size * 1.5f;
    // The sign of dx picks the side and its magnitude both reach and droop: 1 goes 0.8 sizes out
    // and 0.3 down, 0.5 goes half as far in each. The conditional takes the absolute value so that
    // fronds on both sides hang down.
    for (float dx : {-1.0f, -0.5f, 0.5f, 1.0f})
        p.triangle(tx, ty - size * 0.06f, tx, ty + size * 0.06f, tx + dx * size * 0.8f,
                   ty + size * 0.3f * (dx < 0 ? -dx : dx), frond);
}

// The two worlds painted, for when their rendered pictures cannot be read: the jungle's river
// through the trees, the island's huts and palms in a ring of sea.
constexpr int kPaintedWorldWidth = 480, kPaintedWorldHeight = 280;

Made paintedJungle() {
    const int w = kPaintedWorldWidth, h = kPaintedWorldHeight;
    Painter p(w, h);
    p.verticalGradient({0.62f, 0.8f, 0.66f, 1}, {0.8f, 0.9f, 0.82f, 1});
    p.roundRect(-10, 170, w + 10, h + 10, 0, {0.2f, 0.5f, 0.18f, 1});
    p.triangle(190, 170, 290, 170, 360, 290, {0.25f, 0.55f, 0.8f, 1});  // the river
    p.triangle(190, 170, 360, 290, 150, 290, {0.25f, 0.55f, 0.8f, 1});
    for (int i = 0; i < 9; ++i) tree(p, 20.0f + i * 55.0f, 176 + (i % 2) * 6, 38 + (i % 3) * 8);
    tree(p, 70, 270, 70);
    tree(p, 420, 265, 64);
    return p.finish();
}

Made paintedIsland() {
    const int w = kPaintedWorldWidth, h = kPaintedWorldHeight;
    Painter p(w, h);
    p.verticalGradient({0.5f, 0.78f, 0.98f, 1}, {0.85f, 0.94f, 1, 1});
    p.roundRect(-10, 150, w + 10, h + 10, 0, {0.18f, 0.55f, 0.85f, 1});  // sea
    p.ellipse(240, 220, 230, 70, {0.93f, 0.84f, 0.6f, 1});               // sand
    p.ellipse(240, 225, 200, 55, {0.33f, 0.66f, 0.25f, 1});
    const Color wall{0.6f, 0.42f, 0.25f, 1}, roof{0.95f, 0.78f, 0.4f, 1};
    for (float x : {150.0f, 310.0f}) {
        p.roundRect(x - 28, 190, x + 28, 228, 2, wall);
        p.triangle(x - 40, 192, x + 40, 192, x, 156, roof);
    }
    for (float x : {70.0f, 235.0f, 400.0f}) palm(p, x, 232, 60);
    return p.finish();
}

// The rendered picture when its file is whole, else the painted one. A file is read and
// checked now, so that a missing or cut-short one is named at start-up; it is decoded when
// first shown.
void worlds(std::vector<std::string>& warnings) {
    for (const WorldPicture& w : kWorldPictures) {
        Made (*painted)() = std::string_view(w.scene) == "Scene02" ? paintedIsland : paintedJungle;
        const std::string file = assetPath(w.file);
        std::string error;
        auto bytes = readImageFile(file, error);
        if (!bytes) {
            warnings.push_back("World picture " + file + ": " + error +
                               "; a painted one is shown instead");
            RuntimeSprites::putLazy(w.sprite, painted);
            continue;
        }
        RuntimeSprites::putLazy(w.sprite, [bytes, file, painted] {
            if (auto image = decodeImage(*bytes)) return image;
            log::error("World picture " + file + ": damaged; a painted one is shown instead");
            return painted();
        });
    }
}

}  // namespace

bool isGameSprite(std::string_view name) {
    for (const IconEntry& e : kIcons)
        if (name == e.sprite) return true;
    for (const char* painted : kPainted)
        if (name == painted) return true;
    for (const WorldPicture& w : kWorldPictures)
        if (name == w.sprite) return true;
    return false;
}

std::vector<std::string> registerGameSprites() {
    std::vector<std::string> warnings;
    std::string error;
    std::shared_ptr<const IconFont> icons = IconFont::load(IconFont::kDefaultFile, error);
    if (!icons) warnings.push_back("Icons are drawn as plain buttons: " + error);
    if (icons) {
        for (const IconEntry& e : kIcons)
            RuntimeSprites::putLazy(e.sprite,
                                    [icons, e] { return icons->render(e.codepoint, kIconSize); });
        auto face = [&](const char* name, char32_t codepoint, Color back, float iconAt = 0.5f) {
            RuntimeSprites::putLazy(name,
                                    [=] { return buttonFace(*icons, codepoint, back, iconAt); });
        };
        const Color dark{0.08f, 0.12f, 0.18f, 0.88f}, grey{0.4f, 0.42f, 0.45f, 0.92f};
        face("button_pause", 0xE034, dark);
        face("button_sound_on", 0xE050, dark);
        face("button_sound_off", 0xE04F, grey);
        face("button_free_coins", 0xE8F6, {0.95f, 0.62f, 0.1f, 1});
        // The seat's face leaves room for its caption below the icon.
        face("sit", 0xE903, dark, 0.4f);
        face("stand", 0xE536, dark, 0.4f);
    }
    RuntimeSprites::putLazy("coin", [icons] { return coin(icons.get()); });
    const std::pair<const char*, Portrait> portraits[] = {
        {"avatar_boy",
         {{0.25f, 0.55f, 0.9f, 1},
          {0.96f, 0.78f, 0.62f, 1},
          {0.3f, 0.18f, 0.1f, 1},
          {0.85f, 0.2f, 0.2f, 1},
          false}},
        {"avatar_girl",
         {{0.95f, 0.55f, 0.7f, 1},
          {0.98f, 0.8f, 0.68f, 1},
          {0.55f, 0.3f, 0.12f, 1},
          {0.6f, 0.3f, 0.85f, 1},
          true}},
    };
    // Not a structured binding: clang 14 cannot capture one.
    for (const auto& entry : portraits)
        RuntimeSprites::putLazy(entry.first, [look = entry.second] { return portrait(look); });
    RuntimeSprites::putLazy("tutorial_arrow", arrow);
    worlds(warnings);
    return warnings;
}

}  // namespace hs
