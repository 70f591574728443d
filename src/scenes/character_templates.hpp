#pragma once
// Registers the character bodies as templates: "Character01" .. "Character06" (the playable
// characters by model), the computer opponent's bodies "Opponent01" ..., and the network
// templates of online matches, "Character01" .. "Character06" (seekers) and "Ene01" ..
// "Ene06" (hiders), numbered by carousel index plus one.
#include <functional>

#include "characters/character_catalog.hpp"
#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

// Adds the game's behaviours to a new copy of a character; set by the match code.
struct CharacterBehaviours {
    std::function<void(GameObject&, const CharacterCatalog&)> player;
    std::function<void(GameObject&, const CharacterCatalog&)> opponent;
};

// The characters' animator parameters and the poses they stand for ("walking", "crouch",
// "win", "WinMale", "lose" and the emote triggers), with the sounds the poses make.
void bindCharacterPoses(FigureRenderer& figure);

void registerCharacterTemplates(Engine& engine, std::shared_ptr<const CharacterCatalog> catalog,
                                CharacterBehaviours behaviours = {});

}  // namespace hs
