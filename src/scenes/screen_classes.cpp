#include "match/catch_burst.hpp"
#include "match/character_highlight.hpp"
#include "match/game_manager.hpp"
#include "match/hidden_mark.hpp"
#include "scenes/screen_layout.hpp"

namespace hs {

namespace {
template <class T>
ScreenClass placeable(const ScreenFields* fields = nullptr) {
    return {fields, [](GameObject& o) -> Behaviour& { return o.addComponent<T>(); },
            [] { return std::unique_ptr<Behaviour>(std::make_unique<T>()); }};
}
}  // namespace

// Every behaviour class a layout file may name: made before the screen (their fields only),
// or placed on a widget by the file.
const std::map<std::string, ScreenClass, std::less<>>& screenClasses() {
    static const std::map<std::string, ScreenClass, std::less<>> classes = {
        {"GameManager", {&GameManager::screenFields(), nullptr, nullptr}},
        {"CatchBurst", placeable<CatchBurst>(&CatchBurst::screenFields())},
        {"CharacterHighlight", placeable<CharacterHighlight>()},
        {"HiddenMark", placeable<HiddenMark>(&HiddenMark::screenFields())},
    };
    return classes;
}

}  // namespace hs
