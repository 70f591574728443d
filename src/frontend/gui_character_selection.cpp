#include "frontend/gui_character_selection.hpp"

#include <fmt/format.h>

#include "frontend/main_menu_gui.hpp"
#include "frontend/panels.hpp"
#include "match/saved_keys.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/saved_state.hpp"

namespace hs {

const ScreenFields& GUI_CharacterSelection::screenFields() {
    static const ScreenFields fields = ScreenFields::declare([](ScreenFields& f) {
        f("characterColors", &GUI_CharacterSelection::characterColors);
        f("coinsLabel", &GUI_CharacterSelection::coinsLabel);
        f("priceLabel", &GUI_CharacterSelection::priceLabel);
        f("purchasedCharacter", &GUI_CharacterSelection::purchasedCharacter);
        f("lockedCharacter", &GUI_CharacterSelection::lockedCharacter);
        f("nameLabel", &GUI_CharacterSelection::nameLabel);
        f("buyButton", &GUI_CharacterSelection::buyButton);
        f("lockedCover", &GUI_CharacterSelection::lockedCover);
        f("mainPanel", &GUI_CharacterSelection::mainPanel);
        f("characterSelectionPanel", &GUI_CharacterSelection::characterSelectionPanel);
        f("modeSelectionPanel", &GUI_CharacterSelection::modeSelectionPanel);
        f("WarningDialogue", &GUI_CharacterSelection::WarningDialogue);
        f("StorePanel", &GUI_CharacterSelection::StorePanel);
    });
    return fields;
}

const char* GUI_CharacterSelection::ownershipKey(int index) {
    return keys::ownership(index).name.data();  // the table's names are literals
}

const char* GUI_CharacterSelection::emoteTrigger(int index) {
    // Goes by the parity of the carousel index: 2 gives BoyEmo_1, 3 gives GirlEmo_1.
    return index % 2 == 0 ? "BoyEmo_1" : "GirlEmo_1";
}

std::string GUI_CharacterSelection::skinKey(int model) {
    return std::string(keys::skin(model).name);
}

std::shared_ptr<CharacterMaterial>& GUI_CharacterSelection::materialOf(int model) {
    std::shared_ptr<CharacterMaterial>* all[] = {&character01Material, &character02Material,
                                                 &character03Material, &character04Material,
                                                 &character05Material, &character06Material};
    // A model outside 1 to 6 is clamped rather than rejected: 0 gives the first entry, 9 the
    // sixth.
    return *all[std::clamp(model, 1, 6) - 1];
}

std::array<Material, 3>& GUI_CharacterSelection::texturesOf(int model) {
    std::array<Material, 3>* all[] = {&character01Tex, &character02Tex, &character03Tex,
                                      &character04Tex, &character05Tex, &character06Tex};
    return *all[std::clamp(model, 1, 6) - 1];
}

GUI_CharacterSelection::GUI_CharacterSelection() {
    handler("NextButton", &GUI_CharacterSelection::NextButton);
    handler("PreviousButton", &GUI_CharacterSelection::PreviousButton);
    handler("BuyButton", &GUI_CharacterSelection::BuyButton);
    handler("SelectButton", &GUI_CharacterSelection::SelectButton);
    handler("BackToMenuButton", &GUI_CharacterSelection::BackToMenuButton);
    handler("BackToCharSelection", &GUI_CharacterSelection::BackToCharSelection);
    handler("StorePanelButton", &GUI_CharacterSelection::StorePanelButton);
    handler("StoreBack", &GUI_CharacterSelection::StoreBack);
    handler("StoreButton", &GUI_CharacterSelection::StoreButton);
    handler("UpdateStats", &GUI_CharacterSelection::UpdateStats);
    for (int model = 1; model <= kCount; ++model)
        for (int skin = 1; skin <= 3; ++skin)
            handler(fmt::format("Character{:02}Skin{:02}", model, skin),
                    [this, model, skin] { SetSkin(model, skin); });
}

void GUI_CharacterSelection::start() {
    // Character 0 is owned from the outset. This has to come before UpdateStats, which reads
    // ownership to choose between the owned and locked pictures.
    keys::ownership(0).set(1);
    counter = keys::SelectedCharacter.saved() ? keys::SelectedCharacter.get() : 0;
    // counter indexes the six-element arrays without further checks, so a saved value such as 6 or
    // -1 must be replaced before its first use.
    if (counter < 0 || counter >= kCount) {
        log::error("Saved \"SelectedCharacter\" " + std::to_string(counter) +
                   " is not a carousel index; showing character 0");
        counter = 0;
    }
    if (characters[counter]) {
        // The pose of the first figure shown becomes the common pose that UpdateStats gives to
        // whichever figure comes up next.
        Character_Pos = characters[counter]->transform().position();
        Character_Rot = characters[counter]->transform().eulerAngles();
    }
    UpdateStats();
}

void GUI_CharacterSelection::update() {
    if (coinsLabel) coinsLabel->text = std::to_string(keys::Coins.get());
    // The carousel's figure stands only on its own screen, not dimmed behind the mode
    // buttons that come after it.
    if (selectionCharacters && selectionCharacters->activeSelf() &&
        opacityOf(modeSelectionPanel) > 0 && opacityOf(characterSelectionPanel) <= 0)
        selectionCharacters->setActive(false);
    if (selectionCharacters && !selectionCharacters->activeSelf() &&
        opacityOf(modeSelectionPanel) > 0 && opacityOf(characterSelectionPanel) > 0)
        selectionCharacters->setActive(true);  // back from the mode screen
    // The back key goes back as the Back button does, characters included: the selection's
    // figure must not stay standing in front of the main menu.
    if (Input::getKeyDown("Escape") && opacityOf(characterSelectionPanel) >= 1) BackToMenuButton();
}

void GUI_CharacterSelection::UpdateStats() {
    for (int i = 0; i < kCount; ++i) {
        setActive(characters[i], false);
        setActive(characterColors[i], false);
    }
    setActive(characters[counter], true);
    setActive(characterColors[counter], true);
    if (characters[counter]) {
        characters[counter]->transform().setPosition(Character_Pos);
        characters[counter]->transform().setEulerAngles(Character_Rot);
    }
    bool owned = keys::ownership(counter).saved();
    if (purchasedCharacter) purchasedCharacter->color.a = owned ? 1.0f : 0.0f;
    if (lockedCharacter) lockedCharacter->color.a = owned ? 0.0f : 1.0f;
    if (priceLabel) priceLabel->text = owned ? "" : std::to_string(characterPrices[counter]);
    if (nameLabel) nameLabel->text = characterNames[counter];
    setActive(buyButton, !owned);
    setActive(lockedCover, !owned);
}

void GUI_CharacterSelection::fireEmote() {
    if (characterAnimators[counter]) characterAnimators[counter]->setTrigger(emoteTrigger(counter));
}

void GUI_CharacterSelection::NextButton() {
    // Wraps at the end: from index 5 the next one is 0. PreviousButton does the reverse, from 0 to
    // 5.
    counter = counter == kCount - 1 ? 0 : counter + 1;
    UpdateStats();
    fireEmote();
}

void GUI_CharacterSelection::PreviousButton() {
    counter = counter == 0 ? kCount - 1 : counter - 1;
    UpdateStats();
    fireEmote();
}

void GUI_CharacterSelection::BuyButton() {
    const SavedInt owned = keys::ownership(counter);
    // Leaves before any coins are taken, so pressing the button on an owned character costs
    // nothing.
    if (owned.saved()) return;
    int balance = keys::Coins.get();
    int price = characterPrices[counter];
    if (balance > price) {
        keys::Coins.set(balance - price);
        owned.set(1);
        UpdateStats();
    } else {
        // counter stays as it was, so BackToCharSelection returns the player to the same character
        // after the warning.
        hidePanel(characterSelectionPanel);
        showPanel(WarningDialogue);
    }
}

void GUI_CharacterSelection::SelectButton() {
    if (keys::ownership(counter).get() == 1) {
        keys::SelectedCharacter.set(counter);
    } else {
        counter = 0;
        UpdateStats();
    }
    showPanel(modeSelectionPanel);
    hidePanel(characterSelectionPanel);
}

void GUI_CharacterSelection::BackToMenuButton() {
    showPanel(mainPanel);
    hidePanel(characterSelectionPanel);
    setActive(mainmenuCharacters, true);
    setActive(selectionCharacters, false);
}

void GUI_CharacterSelection::BackToCharSelection() {
    showPanel(characterSelectionPanel);
    hidePanel(WarningDialogue);
}

void GUI_CharacterSelection::StorePanelButton() {
    showPanel(StorePanel);
    hidePanel(WarningDialogue);
}

void GUI_CharacterSelection::StoreBack() {
    showPanel(characterSelectionPanel);
    hidePanel(StorePanel);
}

void GUI_CharacterSelection::StoreButton() {
    // Leaves this screen completely, swapping the 3D figures back as well, before the main menu
    // opens its own store.
    BackToMenuButton();
    if (mainMenuGuiInstance) mainMenuGuiInstance->StoreButton();
}

// skin must be 1 to 3, because skin - 1 indexes a three-element array unchecked: skin 3 shows
// element 2 and is saved as 3. The choice is saved even when the model has no material assigned.
void GUI_CharacterSelection::SetSkin(int model, int skin) {
    auto& material = materialOf(model);
    if (material) material->setMainTexture(texturesOf(model)[skin - 1]);
    keys::skin(model).set(skin);
}

void GUI_CharacterSelection::requiredReferences(RequiredReferences& r) const {
    screenFields().require(*this, r);
    for (int i = 0; i < kCount; ++i) {
        r("characters", characters[i]);
        r("characterAnimators", characterAnimators[i]);
    }
    r("mainmenuCharacters", mainmenuCharacters);
    r("selectionCharacters", selectionCharacters);
    r("mainMenuGuiInstance", mainMenuGuiInstance);
}

}  // namespace hs
