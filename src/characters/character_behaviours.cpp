/*
 * Attaches the game components to character templates: a playable one gets a network identity and
 * a controller filled from the catalog, an opponent its agent. An identity already on the
 * character is reused, so the controller refers to that one instead of adding a second.
 */
#include "characters/character_behaviours.hpp"

#include "characters/npc_agent.hpp"
#include "characters/player_movement.hpp"
#include "platform/network/multiplayer.hpp"

namespace hs {

void addPlayerBehaviours(GameObject& character, const CharacterCatalog& catalog) {
    auto* identity = character.getComponent<NetworkIdentity>();
    if (!identity) identity = &character.addComponent<NetworkIdentity>();
    auto& controls = character.addComponent<PlayerMovement>();
    controls.speed = catalog.body.speed;
    controls.gravity = catalog.body.gravity;
    controls.PV = identity;
    // Every template carries all eighteen skins, so any skin call finds its material.
    for (std::size_t model = 0; model < catalog.players.size(); ++model) {
        // Catalog indices start at 0 while skinMaterial counts from 1; it returns null outside six
        // models by three skins, and such a skin is skipped.
        const auto& skins = catalog.players[model].skins;
        for (std::size_t skin = 0; skin < skins.size(); ++skin)
            if (Material* field =
                    controls.skinMaterial(static_cast<int>(model) + 1, static_cast<int>(skin) + 1))
                *field = skins[skin];
    }
    if (Transform* splash = character.transform().find("WaterSplash"))
        controls.WaterSplash = splash->gameObject();
}

void addOpponentBehaviours(GameObject& body, const CharacterCatalog&) {
    body.addComponent<NPC_Agent>();
}

}  // namespace hs
