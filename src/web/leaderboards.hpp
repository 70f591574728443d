#pragma once
// The web leaderboard's client: posts the coin balance under the player's leaderboard id,
// then fetches the top of the list into the top-list panel's rows. Every menu start, and
// whenever the player's identity is set. Also applies the saved sound switch every frame.
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class Leaderboards : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    std::string publicKey;   // read code, in the list request
    std::string privateKey;  // write code, in the add request
    std::string serverAddress;
    std::vector<Ref<Label>> playerNames;
    std::vector<Ref<Label>> playerScores;
    Ref<Label> playerName;
    Ref<Label> playerScore;

    Leaderboards();
    void start() override;
    void update() override;

    void GetSetScores();

    // The player's identity on the top list, as a name entry or a sign-in sets it: the name
    // (the one shown on the statistics screen), the leaderboard id older servers keep
    // entries by (the name and a random number), and the stable id this player's one entry
    // is kept under (`accountId` when signed in, else a random one made once). A name too long
    // for the list is shortened there, and the player is told.
    static void SaveIdentity(const std::string& name, const std::string& accountId);
    // The name as the top list takes it: UTF-8 only, at most kMaxNameBytes with room for the
    // number an older server's id adds.
    static std::string listedName(const std::string& name);
    static constexpr std::size_t kMaxNameBytes = 64;
    static constexpr std::size_t kIdNumberBytes = 6;

    Color rowColour{1, 1, 1, 1};
    Color ownRowColour{0.95f, 0.75f, 0.15f, 1};  // the player's own entry

    // Fills the rows from a list reply; false, with the rows untouched, when it is not
    // well-formed XML. The k-th "name" and the k-th "score" of the "entry" elements fill row k;
    // the entry marked you="true" is the player's own and shows in ownRowColour.
    bool fillRows(const std::string& xml);

private:
    Sequence SetScores();
    Sequence GetScores();
};

}  // namespace hs
