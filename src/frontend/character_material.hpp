#pragma once
// The material a character model shares with every object that shows it, for the rest of the
// app run: a skin chosen in the menu shows on every figure of that model at once.
#include <memory>
#include <span>
#include <vector>

#include "platform/object.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

class CharacterMaterial {
public:
    // Model 1 to 6; one material per model for the whole run.
    static std::shared_ptr<CharacterMaterial> shared(int model);
    // The same, started with the model's saved skin ("CharNNShirtColor", skin 1 when unset or
    // out of range) the first time the run shows the model: a match entered without the menu,
    // or the first figure of the menu, wears what the player chose last time.
    static std::shared_ptr<CharacterMaterial> sharedWithSavedSkin(int model,
                                                                  std::span<const Material> skins);

    const Material& mainTexture() const { return current_; }
    // Puts the skin on the material and on every figure that uses it.
    void setMainTexture(const Material& skin);
    // The figure shows this material from now on.
    void use(FigureRenderer& figure);

private:
    Material current_;
    std::vector<Ref<FigureRenderer>> users_;
};

}  // namespace hs
