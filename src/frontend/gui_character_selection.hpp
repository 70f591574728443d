#pragma once
// Character selection: six characters on a 3D carousel, bought with coins, each with three
// skins, and the confirmed one saved for the next match.
#include <array>
#include <memory>
#include <string>

#include "frontend/character_material.hpp"
#include "platform/animation/animator.hpp"
#include "platform/behaviour.hpp"
#include "platform/ui/fade_panel.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "platform/ui/screen_fields.hpp"
#include "platform/ui/slide_panel.hpp"

namespace hs {

class MainMenuGUI;

class GUI_CharacterSelection : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    static constexpr int kCount = 6;
    // Carousel index to character model (01 to 06) and the emote each one plays.
    static constexpr std::array<int, kCount> kModelOf{1, 4, 2, 5, 3, 6};
    static const char* ownershipKey(int index);
    static const char* emoteTrigger(int index);
    static std::string skinKey(int model);  // "Char01ShirtColor" ...

    std::array<Ref<GameObject>, kCount> characters;
    std::array<Ref<GameObject>, kCount> characterColors;
    std::array<Ref<Animator>, kCount> characterAnimators;
    std::array<int, kCount> characterPrices{};
    std::array<std::string, kCount> characterNames;

    int counter = 0;
    Vec3 Character_Pos;
    Vec3 Character_Rot;

    Ref<Label> coinsLabel;
    Ref<Label> priceLabel;
    Ref<Picture> purchasedCharacter;
    Ref<Picture> lockedCharacter;
    // The shown character's name; the buy button (with the price) only while it is locked,
    // and the shade with a lock over a locked figure.
    Ref<Label> nameLabel;
    Ref<GameObject> buyButton;
    Ref<GameObject> lockedCover;

    std::shared_ptr<CharacterMaterial> character01Material, character02Material,
        character03Material, character04Material, character05Material, character06Material;
    // Three skins per model: characterNNTex01 .. characterNNTex03.
    std::array<Material, 3> character01Tex, character02Tex, character03Tex, character04Tex,
        character05Tex, character06Tex;

    Ref<FadePanel> mainPanel;
    Ref<FadePanel> characterSelectionPanel;
    Ref<FadePanel> modeSelectionPanel;
    Ref<SlidePanel> WarningDialogue;
    Ref<SlidePanel> StorePanel;
    Ref<GameObject> mainmenuCharacters;
    Ref<GameObject> selectionCharacters;
    Ref<MainMenuGUI> mainMenuGuiInstance;

    GUI_CharacterSelection();
    void start() override;
    void update() override;
    void requiredReferences(RequiredReferences& required) const override;

    void NextButton();
    void PreviousButton();
    void BuyButton();
    void SelectButton();
    void BackToMenuButton();
    void BackToCharSelection();
    void StorePanelButton();
    void StoreBack();
    void StoreButton();
    void UpdateStats();
    // Character01Skin01 .. Character06Skin03 are registered as handlers calling this.
    void SetSkin(int model, int skin);

    std::shared_ptr<CharacterMaterial>& materialOf(int model);
    std::array<Material, 3>& texturesOf(int model);

private:
    void fireEmote();
};

}  // namespace hs
