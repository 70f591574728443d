#pragma once
// The match controller of a gameplay scene: decides the player's role, creates the player's
// character, holds the state every actor of the match shares, runs the match loop, the
// in-match buttons and the end of the match, and the online match hooks.
//
// The class is spread over files by concern: game_manager.cpp (creation and start),
// match_loop.cpp (the per-frame step), match_actions.cpp (buttons and end sequences),
// multiplayer_hooks.cpp (remote-call handlers).
#include <string>
#include <vector>

#include "match/match_roster.hpp"
#include "platform/behaviour.hpp"
#include "platform/services/ad_network.hpp"
#include "platform/ui/screen_fields.hpp"

namespace hs {

class CameraMovement;
class FadePanel;
class Joystick;
class Label;
class Picture;

class GameManager : public Behaviour {
public:
    enum class gameMode { hide = 0, seek = 1 };

    // Shared state, read and written directly by the other actors of the match.
    static inline Ref<GameManager> Instance;
    static inline bool gameStart = false;
    static inline bool foundNPC = false;
    static inline Ref<GameObject> player;
    static inline Ref<GameObject> npc_agent;
    static inline gameMode _GameMode = gameMode::hide;
    static inline int counter = 0;
    // The online hide and seek clocks; shortened only by test settings.
    static inline float onlineHideTime = 10;
    static inline float onlineSeekTime = 180;

    // Scene settings and state, in declared order.
    gameMode thisGameMode = gameMode::hide;
    GameObject* nativeADPause = nullptr;
    GameObject* nativeADcomplete = nullptr;
    GameObject* nativeADFailed = nullptr;
    Picture* collectCoinsBG = nullptr;
    GameObject* distanceContainer = nullptr;
    GameObject* distanceContainer02 = nullptr;
    GameObject* distanceContainer03 = nullptr;
    CameraMovement* cameraScript = nullptr;
    Joystick* movementJoystick = nullptr;
    Joystick* cameraJoystick = nullptr;
    Label* levelTimerLabel = nullptr;
    Label* distanceLabel = nullptr;
    Label* distanceLabel02 = nullptr;
    Label* distanceLabel03 = nullptr;
    Label* hideTimerLabel = nullptr;
    Label* coinsRecievedLabel = nullptr;
    Picture* sitButton = nullptr;
    Picture* doubleScoreButton = nullptr;
    Picture* collectCoinsSprite = nullptr;
    std::string sitSprite, standSprite;
    FadePanel* npc_hidingPanel = nullptr;
    FadePanel* player_hidingPanel = nullptr;
    FadePanel* booPanel = nullptr;
    FadePanel* enemyBooPanel = nullptr;
    FadePanel* pausePanel = nullptr;
    FadePanel* failedPanel = nullptr;
    FadePanel* completePanel = nullptr;
    Picture* booFiller = nullptr;
    Picture* booButton = nullptr;
    float seekTimer = 0;
    float hideTimer = 0;
    std::vector<std::string> playerCharacters;  // templates, by carousel index
    GameObject* playerSpawnPoint = nullptr;
    std::vector<GameObject*> enemySpawnPoint;
    bool gameOver = false;
    bool levelComplete = false;
    bool isPlayerControllable = false;
    std::vector<Ref<GameObject>> All_Npc_Agents;
    GameObject* skipButton = nullptr;
    std::vector<GameObject*> restartButtons;
    bool gameState = false;
    float distance = 0, distance02 = 0, distance03 = 0;
    float minutes = 0, seconds = 0;
    float minutesToHide = 0, secondsToHide = 0;
    float minutesCollect = 0, secondsCollect = 0;
    bool sit = false;
    int coinsRecieved = 0;
    bool once = false;
    float collectCoinsTimer = 60;
    int rewardCoins = 100;
    Label* collectTimerLabel = nullptr;
    Label* textDescriptionCollectCoinsPanel = nullptr;
    FadePanel* collectCoinsPanel = nullptr;
    GameObject* watchAdButton = nullptr;
    GameObject* TutorialScript = nullptr;
    Label* PlayerRemaining_text = nullptr;
    GameObject* playersLeft_Holder = nullptr;
    GameObject* PauseButton = nullptr;
    GameObject* SoundOnButton = nullptr;
    GameObject* SoundOffButton = nullptr;
    // Online: who is in the match, caught or gone; the room's outcome follows from it.
    MatchRoster roster;

    GameManager();

    void awake() override;
    void start() override;
    void update() override;
    void requiredReferences(RequiredReferences& required) const override;
    static const ScreenFields& screenFields();

    void SpawnPlayer();

    // Buttons.
    void SkipButton();
    void SitStandButton();
    void BooButton();
    void OnGamePause();
    void OnGameResume();
    void OnLevelRestart();
    void GoToMainMenu();
    // The end panel's way to the recent matches: the menu opens their list.
    void ShowReplays();
    void SoundOnFunc();
    void SoundOffFunc();
    void DoubleScoreButton();
    void HandleShowResult(ShowResult result);
    void CollectCoinsButton();
    void WatchADButton();
    void CanecelCollectButton();

    // Remote calls.
    void SpawnMultiplayer();
    void MultiplayerGameEnd();
    void ShowPlayersLeft();

    Sequence OnGameOver();
    Sequence OnLevelComplete();
    Sequence WaitTime();
    Sequence Find_PlayerLeft();

    // "{0:0}:{1:00}" of a count of seconds.
    static std::string clockText(float minutes, float seconds);
    static void splitClock(float t, float& minutes, float& seconds);

    // The boo button's alpha while the meter is not full.
    static constexpr float kBooButtonDimmed = 0.3f;
    // A hider whose seek clock ran out repeats its "MultiplayerGameEnd" this often, in real
    // seconds: every frame would be more than the relay lets one client send.
    static constexpr double kEndCallInterval = 0.25;

    // A requested win takes effect: offline at once; online by the room's rule.
    bool winHolds() const;
    // An end sequence has started; nothing changes the outcome any more.
    bool decided() const { return decided_; }
    // Online: the room's seek clock has run out, on this client or another hider's.
    bool roomClockOut() const { return clockOut_; }

private:
    bool online() const;
    void soundSwitch();
    void freeCoinCountdown();
    void roomWatch();
    void seekRoleStep();
    void hideRoleStep();
    void seekingPhaseStep();
    void distanceMeters();
    void booMeter();
    void decide();
    void watchRoster();
    void lowerHidersLeft();
    void caughtHider(int actor);
    // The hider's seek clock ran out: the room's clock has, for every client.
    void sendClockOut();
    void vibrateIfOn();
    void disarmBooButton();
    GameObject* controlledCharacter() const;
    // Online: the camera follows this client's own character.
    void followWithCamera(GameObject* character);

    bool booPressed_ = false;  // this catch has been booed
    bool decided_ = false;
    bool clockOut_ = false;   // the room's seek clock has run out
    double nextEndCall_ = 0;  // unscaled time of the next repeat of the hider's end call

    // A label's text made from numbers, formatted again only when they change (clocks tick
    // once a second; distances stand still with the figures) or something else wrote it.
    class NumberText {
    public:
        void show(Label* label, float a, float b, std::string (*format)(float, float));

    private:
        float a_ = 0, b_ = 0;
        std::string text_ = "\x01";  // never a label's own text: the first show formats
    };
    NumberText collectClock_, hideClock_, levelClock_, distanceTexts_[3];
};

}  // namespace hs
