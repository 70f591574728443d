#include "frontend/character_material.hpp"

#include <array>
#include <cstdio>

#include "match/saved_keys.hpp"

namespace hs {

std::shared_ptr<CharacterMaterial> CharacterMaterial::shared(int model) {
    static std::array<std::shared_ptr<CharacterMaterial>, 6> materials;
    if (model < 1 || model > 6) return nullptr;
    auto& m = materials[model - 1];
    if (!m) m = std::make_shared<CharacterMaterial>();
    return m;
}

std::shared_ptr<CharacterMaterial> CharacterMaterial::sharedWithSavedSkin(
    int model, std::span<const Material> skins) {
    auto material = shared(model);
    if (!material || !material->current_.name.empty() || skins.empty()) return material;
    const int saved = keys::skin(model).get();
    const bool known = saved >= 1 && saved <= static_cast<int>(skins.size());
    material->setMainTexture(skins[known ? static_cast<std::size_t>(saved - 1) : 0]);
    return material;
}

void CharacterMaterial::setMainTexture(const Material& skin) {
    current_ = skin;
    std::erase_if(users_, [](const Ref<FigureRenderer>& r) { return !r; });
    for (auto& user : users_) user->material = skin;
}

void CharacterMaterial::use(FigureRenderer& figure) {
    std::erase_if(users_, [](const Ref<FigureRenderer>& r) { return !r; });
    users_.emplace_back(figure);
    // Until a skin has been set, a figure keeps the material it came with.
    if (!current_.name.empty()) figure.material = current_;
}

}  // namespace hs
