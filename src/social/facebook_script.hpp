#pragma once
// The menu's social controls: login and logout, the player's picture on the main menu and the
// statistics screen, the first-time panel, invites with their result panel, and the button
// that opens the friends grid. It sees a completed sign-in by polling FB_LoggedIn.
#include <string>
#include <vector>

#include "platform/behaviour.hpp"
#include "platform/services/social_network.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class FadePanel;
class Leaderboards;
class Picture;

class FacebookScript : public Behaviour {
public:
    // The widgets its layout file binds (assets/screens).
    static const ScreenFields& screenFields();
    static inline bool FB_LoggedIn = false;
    static inline bool FriendsOnce = false;

    GameObject* loginButton = nullptr;
    GameObject* logoutButton = nullptr;
    FadePanel* firstTimePanel = nullptr;
    FadePanel* AppRequestSentPanel = nullptr;
    std::string appRequest_Message;
    std::string appRequest_Title;
    Leaderboards* leaderboardScript = nullptr;  // posts the new name's score
    Picture* menu_picture = nullptr;
    Picture* stats_picture = nullptr;
    std::string picture;  // runtime sprite of the player's downloaded picture
    FadePanel* challengeFriendsPanel = nullptr;
    GameObject* gui_grid = nullptr;
    std::string gridChildPrefab;  // template of a row, carrying a GUI_FriendDetails

    FacebookScript();
    void start() override;
    void update() override;

    void LoginFacebook();
    void FacebookLogout();
    void FacebookGameRequest();
    void Result(const SocialResult& result);
    void ContinueButton();
    void ChallengeFriendsButton();
    void ChallengeHidePanel();
    // The grid shows kRowsPerPage friends at a time.
    void FriendsPreviousPage();
    void FriendsNextPage();
    static constexpr std::size_t kRowsPerPage = 8;
    void FacebookLoggedIn();

    // Keeps a downloaded picture as a runtime sprite named after `key`; "" when it is not one.
    static Sequence DownloadPicture(std::string url, std::string key, std::string* sprite);

private:
    Sequence LoadPicture(std::string url);
    // Adds rows for the friends the grid does not show yet (a sign-in after the panel opened).
    void fillGrid();
    void clearGrid();
    void showLoggedOut();
    void showPage(std::size_t page);
    bool once = false;
    bool gridOpened_ = false;
    std::size_t page_ = 0;
    std::vector<Ref<GameObject>> rows_;
};

}  // namespace hs
