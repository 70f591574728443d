#pragma once
// The social parts of the menu scene, laid out in assets/screens: the cloud handler with its
// notification bar and connection overlay (social.json; they stay for the whole run), the
// friends grid's row (social.json's "FriendRow") and the social controls of the main menu
// (menu.json).
#include "platform/engine.hpp"

namespace hs {

class FacebookScript;
class FirebaseHandler;
class Leaderboards;

// The first menu scene's handler stays; later copies remove themselves.
FirebaseHandler& cloudHandler(Scene& scene);

// What the main menu's social controls need besides their widgets.
void configureSocialControls(FacebookScript& script, Leaderboards& leaderboard);

// The friends grid's row, "FriendRow".
void registerSocialTemplates(Engine& engine);

}  // namespace hs
