#pragma once
// The characters as data (assets/characters/characters.json): the six playable characters
// with their three skins each, the computer opponent's bodies, and the body they share.
#include <optional>
#include <string>
#include <vector>

#include "platform/render/renderers.hpp"

namespace hs {

struct BodySettings {
    float capsuleRadius = 0.4f, capsuleHeight = 1.8f;
    Vec3 box{0.8f, 1.8f, 0.8f};
    float stepOffset = 0.35f, slopeLimit = 45;
    float speed = 12, gravity = 20;
};

struct AgentSettings {
    float speed = 10, acceleration = 30, angularSpeed = 540, stoppingDistance = 0.3f;
    float radius = 0.5f, height = 1.8f;
};

struct CharacterLook {
    std::string name;         // template name: "Character01" .. "Character06", "Opponent01" ..
    std::string displayName;  // what players call the character ("Found by ...")
    FigureRenderer::Build build = FigureRenderer::Build::Child;
    float height = 1.75f;
    std::vector<Material> skins;  // players: three, named "CharacterNNMaterialSS"
};

// Short enough for a label beside a message.
inline constexpr std::size_t kMaxDisplayName = 16;

struct CharacterCatalog {
    BodySettings body;
    AgentSettings opponentAgent;
    std::vector<CharacterLook> players;    // model 01 .. 06 in order
    std::vector<CharacterLook> opponents;  // at least five
};

class JsonReader;
// A skin's optional styles ("hairStyle", "sleeves") into its material; a bad one is reported
// through the reader.
void readSkinStyles(const JsonReader& r, Material& m);

std::optional<CharacterCatalog> loadCharacterCatalog(const std::string& file, std::string& error);

}  // namespace hs
