#pragma once
// The menu scene (build index 0): the front-end screens and dialogs, the ad layer, the quit
// dialog's native ad and the 3D characters of the main menu and the selection carousel.
// The screens are laid out in assets/screens/menu.json; texts, links, credits and prices
// and the jungle diorama behind the characters come from assets/menu/menu.json; the
// characters' looks
// from assets/characters/characters.json.
#include <array>
#include <string>
#include <vector>

#include "platform/engine.hpp"
#include "platform/render/renderers.hpp"
#include "scenes/scene_layout.hpp"

namespace hs {

struct MenuCharacter {
    std::string displayName;
    FigureRenderer::Build build = FigureRenderer::Build::Child;
    float height = 1.75f;
    std::array<Material, 3> skins;
};

struct MenuContent {
    std::string menuFile;  // where the texts were read
    std::string title;
    std::string moreGamesLink, rateusLink, privacyLink;
    std::array<int, 6> characterPrices{};
    std::string shareSubject, shareText;
    std::string quitText, privacyText, moreGamesText, rateUsText, shareDialogText, warningText;
    std::vector<std::string> credits;
    std::string package01Text, package02Text;
    std::string enemyAIText, enemyAISeekText;  // the hide and the seek role described
    // The jungle scenery behind the menu's characters.
    std::vector<Obstacle> diorama;
    std::array<MenuCharacter, 6> models;  // model 01 .. 06
    std::string charactersError;          // why the looks could not be read, or empty
};

// Reads both files; throws std::runtime_error "FILE: FIELD: PROBLEM" on a bad menu file. A bad
// characters file leaves plain figures and says why in `charactersError`.
MenuContent loadMenuContent(const std::string& menuFile, const std::string& charactersFile);

class MenuScene final : public SceneSource {
public:
    MenuScene();
    void prepare() override;
    void build(Scene& scene) override;

private:
    std::string menuFile_, charactersFile_;
    MenuContent content_;
    bool prepared_ = false;
};

}  // namespace hs
