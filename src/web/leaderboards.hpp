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

    // Fills the rows from a list reply; false, with the rows untouched, when it is not
    // well-formed XML. The k-th "name" and the k-th "score" of the "entry" elements fill row k.
    bool fillRows(const std::string& xml);

private:
    Sequence SetScores();
    Sequence GetScores();
};

}  // namespace hs
