/*
 * Puts scripted services, an in-memory saved state and a manual clock into the process-wide slots
 * that the code under test reads, and takes them out again after each test. open builds a scene
 * around a FirebaseHandler wired to its bar and overlay, and time moves only when a test calls
 * frames or seconds. signIn scripts the answers, opens a scene if there is none yet, and runs the
 * handler until it is signed in.
 */
#pragma once
// A running engine with the cloud handler in a scene that stays, and scripted social network,
// authentication, database and device services, answered by each test.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "frontend/front_fixture.hpp"
#include "platform/engine.hpp"
#include "platform/log.hpp"
#include "platform/main_thread.hpp"
#include "platform/saved_state.hpp"
#include "platform/services/scripted_auth_service.hpp"
#include "platform/services/scripted_cloud_database.hpp"
#include "platform/services/scripted_social_network.hpp"
#include "platform/services/services.hpp"
#include "platform/time.hpp"
#include "platform/ui/animation_player.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/picture.hpp"
#include "social/facebook_script.hpp"
#include "social/firebase_handler.hpp"

namespace hs::test {

class SocialFixture : public ::testing::Test {
protected:
    std::unique_ptr<SavedState> saved = SavedState::inMemory();
    ManualClock clock;
    // Built from clock, which therefore has to be declared before it.
    Engine engine{clock};
    ScriptedSocialNetwork social;
    ScriptedAuthService auth;
    ScriptedCloudDatabase db;
    ScriptedCloudSetup setup;
    RecordingDevice device;
    log::Capture logs;
    // Null until a scene is built; signIn uses this to tell whether it must open one.
    FirebaseHandler* handler = nullptr;
    std::vector<std::string> clips;  // the notification bar's clips, as played

    SocialFixture() {
        SavedState::setCurrent(saved.get());
        Services::setSocial(&social);
        Services::setAuth(&auth);
        Services::setDatabase(&db);
        Services::setCloudSetup(&setup);
        Services::setDevice(&device);
        // These statics and the time scale outlive a test, so each test resets them before it
        // starts.
        FacebookScript::FB_LoggedIn = false;
        FacebookScript::FriendsOnce = false;
        Time::setTimeScale(1);
    }
    ~SocialFixture() override {
        // Members are destroyed in reverse order, so the scripted services would go before the
        // engine. Unloading here tears the scenes down while the services are still alive and
        // registered.
        engine.unloadAll();
        MainThreadQueue::drain();
        Services::clear();
        SavedState::setCurrent(nullptr);
        FacebookScript::FB_LoggedIn = false;
    }

    // Opens a scene holding the cloud handler with its bar and overlay, plus `more`.
    void open(std::function<void(Scene&)> more = nullptr) {
        // Both lambdas hold more by copy, so building the scene does not depend on open's argument
        // still existing.
        engine.addScene(0, "Menu", [this, more] {
            return std::make_unique<BuiltScene>([this, more](Scene& scene) {
                GameObject& root = scene.create("FirebaseHandler");
                handler = &root.addComponent<FirebaseHandler>();
                handler->databaseUrl = "http://db.test";
                handler->graphEndpoint = "http://graph.test/";
                auto& bar = scene.create("NotificationBar", &root);
                handler->infoText = &scene.create("InfoText", &bar).addComponent<Label>();
                handler->playerProfileImage =
                    &scene.create("ProfileImage", &bar).addComponent<Picture>();
                auto& player = bar.addComponent<AnimationPlayer>();
                for (const char* name : {"NotificationForward", "NotificationReverse"})
                    player.addClip(
                        {name, 0.5f, false, true, [this, clip = std::string(name)](float t) {
                             // Recording only at t == 0 adds one entry per playing instead of one
                             // per frame.
                             if (t == 0) clips.push_back(clip);
                         }});
                handler->notificationBarAnimation = &player;
                auto& panel = scene.create("ConnectionPanel", &root);
                handler->connectionPanel = &panel.addComponent<Picture>();
                handler->connectionInfoText =
                    &scene.create("ConnectionInfoText", &panel).addComponent<Label>();
                panel.setActive(false);
                // Runs last, so the extra objects can count on handler and all the fields set
                // above.
                if (more) more(scene);
            });
        });
        engine.openScene(0);
    }
    void frames(int count, double dt = 1.0 / 60) {
        for (int i = 0; i < count; ++i) {
            // The clock moves first, so the frame that follows sees dt as elapsed.
            clock.advance(dt);
            engine.frame();
        }
    }
    // Rounds to the nearest whole frame at 60 per second: 0.2 gives 12.5, cut to 12 frames, and
    // 0.5 gives 30.
    void seconds(double s) { frames(static_cast<int>(s * 60 + 0.5)); }

    // Starts up, logs in as facebook id `me` and signs in as `uid`.
    void signIn(const std::string& me = "100", const std::string& uid = "u100",
                const std::string& name = "Ann") {
        // Both answers must be in place before SignInFacebook asks for them.
        social.autoLogin = SocialAccessToken{"token-" + me, me};
        auth.autoUser = AuthUser{uid, name, "http://graph.test/" + me + "/picture"};
        if (!handler) open();
        seconds(0.2);
        handler->SignInFacebook();
        frames(3);
        // A failed ASSERT leaves only this helper; the calling test carries on.
        ASSERT_TRUE(handler->signedIn());
    }
    std::vector<std::string> requestsSince(std::size_t from) const {
        auto all = db.requests();
        // A start beyond the end is clamped, giving an empty list.
        return {all.begin() + std::min(from, all.size()), all.end()};
    }
};

}  // namespace hs::test
