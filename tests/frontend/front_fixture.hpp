#pragma once
// A running engine on a manual clock with the real local ad service, an in-memory saved
// state, and recording stand-ins for analytics and the device (both remote or system
// services), installed for the front end.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "frontend/gui_mode_selection.hpp"
#include "frontend/main_menu_gui.hpp"
#include "frontend/scene_loader.hpp"
#include "platform/audio/audio.hpp"
#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/http_client.hpp"
#include "platform/services/local_ad_service.hpp"
#include "platform/services/services.hpp"
#include "platform/ui/ui_query.hpp"
#include "scenes/menu_scene.hpp"
#include "scenes/screen_overlays.hpp"

namespace hs::test {

class RecordingAnalytics final : public Analytics {
public:
    std::vector<std::string> events;
    void customEvent(const std::string& name, const std::map<std::string, std::string>&) override {
        events.push_back(name);
    }
    int count(const std::string& name) const {
        return static_cast<int>(std::count(events.begin(), events.end(), name));
    }
};

class RecordingDevice final : public Device {
public:
    std::vector<std::string> opened, shared, toasts;
    int quits = 0;
    void quit() override { ++quits; }
    void openUrl(const std::string& url) override { opened.push_back(url); }
    void share(const std::string& subject, const std::string& text) override {
        shared.push_back(subject + "|" + text);
    }
    void toast(const std::string& text) override { toasts.push_back(text); }
    void vibrate() override {}
    std::string uniqueId() override { return "0123456789abcdef0123456789abcdef"; }
    std::string appVersion() override { return "1.0.0"; }
    std::string packageId() override { return "com.hideandseek.test"; }
    bool reachable = true;
    bool networkReachable() override { return reachable; }
};

// A scene whose content a test builds.
class BuiltScene final : public SceneSource {
public:
    explicit BuiltScene(std::function<void(Scene&)> build) : build_(std::move(build)) {}
    void build(Scene& scene) override {
        if (build_) build_(scene);
    }

private:
    std::function<void(Scene&)> build_;
};

class FrontFixture : public ::testing::Test {
protected:
    std::unique_ptr<SavedState> saved = SavedState::inMemory();
    ManualClock clock;
    Engine engine{clock};
    LocalAdService ads{engine, adSettings()};
    RecordingAnalytics analytics;
    RecordingDevice device;
    log::Capture logs;

    static LocalAdSettings adSettings() {
        LocalAdSettings s;
        s.autoCloseSeconds = -1;  // the test closes ads, as a player would
        return s;
    }

    FrontFixture() {
        engine.setSavedState(saved.get());
        // A player who has entered a name already, so the first-time name entry stays away.
        saved->setString("PlayerID", "Tester4242");
        saved->setString("PlayerName", "Tester");
        saved->setInt("Avatar", 1);
        Services::setAdNetwork(&ads);
        Services::setRewardedVideo(&ads);
        Services::setAnalytics(&analytics);
        Services::setDevice(&device);
        MainMenuGUI::FirstStart = false;
        GUI_ModeSelection::TutorialNotRequired = false;
        Time::setTimeScale(1);
        Audio::setPaused(false);
        Input::reset();
        registerFrontEndTemplates(engine);
        installScreenOverlays();  // the ads and toasts the menu shows
        engine.addScene(0, "Menu", [] { return std::make_unique<MenuScene>(); });
        engine.addScene(1, "Scene01", [] { return std::make_unique<BuiltScene>(nullptr); });
        engine.addScene(2, "Scene02", [] { return std::make_unique<BuiltScene>(nullptr); });
    }
    ~FrontFixture() override { Services::clear(); }

    void openMenu() { engine.openScene(0); }
    std::string activeScene() { return engine.activeScene().name(); }

    // Background loads prepare on a worker thread: gives the load in flight the wall time it
    // needs, without letting game or real time pass, until it is prepared or activated.
    void settleLoad() {
        for (int i = 0; i < 3000; ++i) {
            auto* loader = findObjectOfType<SceneLoader>();
            if (!loader || !loader->operation() || loader->operation()->isDone() ||
                loader->operation()->progress() >= 0.9f)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frames(1, 0);
        }
        frames(1, 0);
    }

    void frames(int count, double dt = 1.0 / 60) {
        for (int i = 0; i < count; ++i) {
            clock.advance(dt);
            engine.frame();
        }
    }
    // Runs frames at 60 per second for `seconds` of real (unscaled) time.
    void run(double seconds) { frames(static_cast<int>(seconds * 60 + 0.5)); }
    // The same, each frame first waiting (in wall time) for the replies `http` has in flight.
    void runWithReplies(HttpClient& http, double seconds) {
        for (int i = 0; i < static_cast<int>(seconds * 60 + 0.5); ++i) {
            for (int spin = 0; spin < 5000 && MainThreadQueue::pending() <
                                                  static_cast<std::size_t>(http.inFlight());
                 ++spin)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            frames(1);
        }
    }

    void press(const std::string& handler) {
        PressOutcome outcome = pressHandler(handler);
        ASSERT_TRUE(outcome.pressed) << outcome.error;
    }
    bool canPress(const std::string& handler) { return pressHandler(handler).pressed; }
    void tapEscape() {
        Input::tapKey("Escape");
        frames(1);
    }

    template <class T>
    T* component(const std::string& objectName) {
        GameObject* o = nullptr;
        engine.forEachObject([&](GameObject& g) {
            if (g.name == objectName) o = &g;
            return o != nullptr;
        });
        return o ? o->getComponent<T>() : nullptr;
    }
    GameObject* object(const std::string& name) {
        GameObject* o = nullptr;
        engine.forEachObject([&](GameObject& g) {
            if (g.name == name) o = &g;
            return o != nullptr;
        });
        return o;
    }
    template <class T>
    T& screen() {
        T* t = findObjectOfType<T>();
        EXPECT_NE(t, nullptr);
        return *t;
    }
};

}  // namespace hs::test
