#pragma once
// The social parts of the menu scene: the cloud handler with its notification bar and
// connection overlay (they stay for the whole run), and the social controls with the friends
// grid, the invite result panel and the player's picture.
#include "platform/engine.hpp"
#include "scenes/ui_builder.hpp"

namespace hs {

class FadePanel;
class FirebaseHandler;
class Leaderboards;
class Picture;

// The first menu scene's handler stays; later copies remove themselves.
FirebaseHandler& cloudHandler(Scene& scene);

struct SocialControlsPlaces {
    GameObject& canvas;
    GameObject& mainPanel;
    FadePanel& firstTimePanel;  // the name entry
    Picture* statsPicture;
    Leaderboards* leaderboard;  // told when a sign-in sets the player's name
};
void socialControls(UiBuilder& ui, const SocialControlsPlaces& places);

// The friends grid's row, "FriendRow".
void registerSocialTemplates(Engine& engine);

}  // namespace hs
