// The table of saved-state keys: one spelling each, and reads of unwritten keys give the
// table's default.
#include <gtest/gtest.h>

#include <set>

#include "match/saved_keys.hpp"

namespace hs {
namespace {

TEST(SavedKeys, EveryNameIsSpelledOnceAndFamiliesHaveAllTheirMembers) {
    std::set<std::string> names;
    for (const SavedKeyInfo& k : savedKeyTable()) {
        EXPECT_FALSE(k.name.empty());
        // insert() gives false in `second` when the set already holds the name, which is how a
        // duplicate shows.
        EXPECT_TRUE(names.insert(k.name).second) << k.name << " is in the table twice";
    }
    for (const char* n : {"Coins", "SelectedCharacter", "LobbyName", "Girl_3", "Char06ShirtColor"})
        EXPECT_TRUE(names.count(n)) << n;
    EXPECT_EQ(keys::ownership(7).name, "Boy_1") << "an unknown character reads the first one";
}

TEST(SavedKeys, TypedReadsAndWritesGoToTheStore) {
    auto store = SavedState::inMemory();
    SavedState& s = *store;
    EXPECT_EQ(keys::Coins.get(s), 0);
    // The read above returned the default without storing it, so the key still counts as unsaved.
    EXPECT_FALSE(keys::Coins.saved(s));
    keys::Coins.add(150, s);
    keys::Coins.add(-50, s);
    EXPECT_EQ(s.getInt("Coins"), 100);
    EXPECT_EQ(keys::PlayerName.get(s), "");
    keys::PlayerName.set("Ada", s);
    EXPECT_EQ(s.getString("PlayerName"), "Ada");
    keys::skin(4).set(2, s);
    EXPECT_EQ(s.getInt("Char04ShirtColor"), 2);
    // A default other than 0 is needed to tell the two starting points apart: 10 + 1 gives 11,
    // while adding to a bare 0 would give 1.
    constexpr SavedInt startsAtTen{"Lives", 10};
    EXPECT_EQ(startsAtTen.get(s), 10);
    startsAtTen.add(1, s);
    EXPECT_EQ(s.getInt("Lives"), 11) << "adding starts from the default";
}

}  // namespace
}  // namespace hs
