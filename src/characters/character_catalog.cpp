/*
 * Reads the character catalog from JSON and hands it back only if the whole file passes its
 * checks; otherwise the caller gets an empty result and an error text. Reading carries on after a
 * bad value, and the root reader's state is examined at the end to decide the outcome. Checks on
 * values and list sizes first ask ok(), so a failed read is not followed by a second complaint
 * about its result.
 */
#include "characters/character_catalog.hpp"

#include <fmt/format.h>

#include "platform/json_reader.hpp"

namespace hs {

namespace {

Color readColor(const JsonReader& r, const char* key) {
    Vec3 c = r.vec3(key);
    if (r.ok() && (c.x < 0 || c.x > 1 || c.y < 0 || c.y > 1 || c.z < 0 || c.z > 1))
        r.fail(key, "colour components must be 0 to 1");
    // The file gives three components and no alpha; colours are made fully opaque here.
    return {c.x, c.y, c.z, 1};
}

// An optional style: one of `choices`, kept under `slot`.
void readStyle(const JsonReader& r, const char* key, const char* slot,
               std::initializer_list<const char*> choices, Material& m) {
    // A missing key is not an error: the material simply gets no entry for this slot.
    if (!r.has(key)) return;
    const std::string value = r.string(key);
    std::string listed;
    for (const char* c : choices) {
        if (value == c) {
            m.styles[slot] = value;
            return;
        }
        // A match returns from inside the loop, so when the error is raised the list holds every
        // choice; for sleeves it reads "short", "long".
        listed += std::string(listed.empty() ? "" : ", ") + "\"" + c + "\"";
    }
    if (r.ok()) r.fail(key, "expected one of " + listed);
}

Material readMaterial(const JsonReader& r, std::string name) {
    Material m;
    m.name = std::move(name);
    for (const char* slot : {"skin", "hair", "shirt", "trousers", "shoes"})
        m.colors[slot] = readColor(r, slot);
    readSkinStyles(r, m);
    return m;
}

// Leaves skins empty, because the callers differ there: a player gets three materials and an
// opponent one.
CharacterLook readLook(const JsonReader& r) {
    CharacterLook look;
    look.name = r.string("name");
    look.displayName = r.string("displayName");
    if (r.ok() && (look.displayName.empty() || look.displayName.size() > kMaxDisplayName))
        r.fail("displayName", fmt::format("expected 1 to {} characters", kMaxDisplayName));
    std::string build = r.string("build");
    if (build == "boy")
        look.build = FigureRenderer::Build::Child;
    else if (build == "girl")
        look.build = FigureRenderer::Build::ChildInDress;
    else if (build == "grown")
        look.build = FigureRenderer::Build::Adult;
    else if (r.ok())
        r.fail("build", "expected \"boy\", \"girl\" or \"grown\"");
    look.height = r.number("height", 1, 2.5f);
    return look;
}

}  // namespace

void readSkinStyles(const JsonReader& r, Material& m) {
    readStyle(r, "hairStyle", "hair", {"short", "spiky", "crop", "long", "bun", "ponytail", "cap"},
              m);
    readStyle(r, "sleeves", "sleeves", {"short", "long"}, m);
}

std::optional<CharacterCatalog> loadCharacterCatalog(const std::string& file, std::string& error) {
    auto doc = JsonReader::parseFile(file, error);
    if (!doc) return std::nullopt;
    JsonReader r(*doc, file);
    CharacterCatalog cat;

    JsonReader b = r.child("body");
    cat.body.capsuleRadius = b.number("capsuleRadius", 0.1f, 2);
    cat.body.capsuleHeight = b.number("capsuleHeight", 0.5f, 4);
    cat.body.box = b.vec3("box");
    cat.body.stepOffset = b.number("stepOffset", 0, 1);
    cat.body.slopeLimit = b.number("slopeLimit", 0, 89);
    cat.body.speed = b.number("speed", 0.1f, 50);
    cat.body.gravity = b.number("gravity", 0, 100);

    JsonReader a = r.child("opponentAgent");
    cat.opponentAgent = {a.number("speed", 0.1f, 50),       a.number("acceleration", 0.1f, 500),
                         a.number("angularSpeed", 1, 3600), a.number("stoppingDistance", 0, 5),
                         a.number("radius", 0.1f, 2),       a.number("height", 0.5f, 4)};

    JsonReader players = r.child("players");
    for (std::size_t i = 0, n = players.size(); i < n; ++i) {
        JsonReader p = players.item(i);
        CharacterLook look = readLook(p);
        // The position in the list fixes the name: the third entry has i = 2 and must be
        // Character03. Model numbers are taken from list positions elsewhere, so a reordered file
        // would put skins on the wrong model.
        std::string expected = fmt::format("Character{:02}", i + 1);
        if (p.ok() && look.name != expected) p.fail("name", "expected \"" + expected + "\"");
        JsonReader skins = p.child("skins");
        if (p.ok() && skins.size() != 3) skins.fail("", "every character has exactly 3 skins");
        // Testing p.ok() in the condition keeps item(s) from being called after a wrong skin count
        // and ends the loop at the first bad skin. The third skin of the second character is named
        // Character02Material03.
        for (std::size_t s = 0; s < 3 && p.ok(); ++s)
            look.skins.push_back(readMaterial(
                skins.item(s), fmt::format("Character{:02}Material{:02}", i + 1, s + 1)));
        cat.players.push_back(std::move(look));
    }
    if (r.ok() && cat.players.size() != 6) players.fail("", "exactly 6 playable characters");

    JsonReader opponents = r.child("opponents");
    for (std::size_t i = 0, n = opponents.size(); i < n; ++i) {
        JsonReader o = opponents.item(i);
        CharacterLook look = readLook(o);
        // Opponent names are not tied to their position; a look named Opponent01 gets the material
        // Opponent01Material.
        look.skins.push_back(readMaterial(o.child("material"), look.name + "Material"));
        cat.opponents.push_back(std::move(look));
    }
    // NPC_AI draws its body from up to five templates, so a shorter list would narrow that choice.
    if (r.ok() && cat.opponents.size() < 5) opponents.fail("", "at least 5 opponent bodies");

    if (!r.ok()) {
        error = r.error();
        return std::nullopt;
    }
    return cat;
}

}  // namespace hs
