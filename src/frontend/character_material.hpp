#pragma once
// The material a character model shares with every object that shows it, for the rest of the
// app run: a skin chosen in the menu shows on every figure of that model at once.
#include <memory>
#include <vector>

#include "platform/object.hpp"
#include "platform/render/renderers.hpp"

namespace hs {

class CharacterMaterial {
public:
    // Model 1 to 6; one material per model for the whole run.
    static std::shared_ptr<CharacterMaterial> shared(int model);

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
