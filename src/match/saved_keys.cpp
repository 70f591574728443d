/*
 * Turns the key list and the two key families into lookups and one flat table. The lookups map a
 * number to a fixed name with default 0, and the table is built through those same lookups, so its
 * rows match the keys the game uses.
 */
#include "match/saved_keys.hpp"

namespace hs {

namespace {

constexpr std::string_view kOwnership[] = {"Boy_1", "Girl_1", "Boy_2", "Girl_2", "Boy_3", "Girl_3"};
constexpr std::string_view kSkins[] = {"Char01ShirtColor", "Char02ShirtColor", "Char03ShirtColor",
                                       "Char04ShirtColor", "Char05ShirtColor", "Char06ShirtColor"};

SavedKeyInfo info(const SavedInt& k) {
    return {std::string(k.name), false, std::to_string(k.fallback)};
}

SavedKeyInfo info(const SavedText& k) {
    return {std::string(k.name), true, std::string(k.fallback)};
}

}  // namespace

namespace keys {

// Counts from 0: index 3 gives "Girl_2". An index outside the array, such as -1 or 6, gives the
// first key, "Boy_1".
SavedInt ownership(int carouselIndex) {
    const bool known =
        carouselIndex >= 0 && carouselIndex < static_cast<int>(std::size(kOwnership));
    return {kOwnership[known ? carouselIndex : 0], 0};
}

// Counts from 1, unlike ownership(): model 3 reads entry 2, "Char03ShirtColor"; 0 and 7 give the
// first key.
SavedInt skin(int model) {
    const bool known = model >= 1 && model <= static_cast<int>(std::size(kSkins));
    return {kSkins[known ? model - 1 : 0], 0};
}

}  // namespace keys

std::vector<SavedKeyInfo> savedKeyTable() {
    std::vector<SavedKeyInfo> table;
// Expanding the shared list here gives a newly listed key its row without an edit to this
// function.
#define HS_SAVED_KEY_ROW(name, kind, fallback) table.push_back(info(keys::name));
    HS_SAVED_KEYS(HS_SAVED_KEY_ROW)
#undef HS_SAVED_KEY_ROW
    for (std::size_t i = 0; i < std::size(kOwnership); ++i)
        table.push_back(info(keys::ownership(static_cast<int>(i))));
    for (int model = 1; model <= static_cast<int>(std::size(kSkins)); ++model)
        table.push_back(info(keys::skin(model)));
    return table;
}

}  // namespace hs
