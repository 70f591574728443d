#pragma once
// The game behaviours of the character templates, for the CharacterBehaviours hook.
#include "characters/character_catalog.hpp"
#include "platform/object.hpp"

namespace hs {

// A playable character (offline, the seeker's and the hiders' templates): its controller with
// speed, gravity, the eighteen skins and its splash, and the network identity it is addressed by.
void addPlayerBehaviours(GameObject& character, const CharacterCatalog& catalog);

// The computer opponent's body.
void addOpponentBehaviours(GameObject& body, const CharacterCatalog& catalog);

}  // namespace hs
