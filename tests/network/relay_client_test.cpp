// The relay client against a real relay on a free loopback port: the events the game reacts
// to, calls and creations reaching the other client, copies following their owner, messages
// held through a scene load, and the paced reconnects of a server that is down or stops.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include <gtest/gtest.h>

#include "platform/animation/animator.hpp"
#include "platform/behaviour.hpp"
#include "platform/network/relay_client.hpp"
#include "server/relay/relay_service.hpp"
#include "tests/network/recorder.hpp"
#include "tests/platform/engine_fixture.hpp"

namespace hs {
namespace {

using namespace std::chrono_literals;

// Runs the relay and its clients in one process, with one engine scene shared by the clients.
// Nothing arrives by itself: run() has to service the clients and step the engine, so tests wait
// on conditions through it.
class RelayClientTest : public ::testing::Test, public test::EngineFixture {
protected:
    void SetUp() override {
        server::relay::RelaySettings settings;
        // Port 0 lets the system pick a free port; client() asks the started relay which one it
        // got.
        settings.port = 0;
        relay_ = std::make_unique<server::relay::RelayService>(settings);
        ASSERT_TRUE(relay_->start());
        engine.addNetworkTemplate("Ene01", [](GameObject& root) {
            root.addComponent<NetworkIdentity>();
            root.addComponent<Animator>().defineBool("Sit");
        });
        // Both scenes hold a target with the same view id, so the recorded text tells which scene
        // was active when a call was handled.
        scene(1, [this](Scene& s) { sceneTarget(s, "in scene 1"); });
        open([this](Scene& s) { sceneTarget(s, "in scene 0"); });
    }

    void sceneTarget(Scene& s, std::string where) {
        GameObject& o = s.create("Manager");
        o.addComponent<NetworkIdentity>().viewId = 1;
        o.getComponent<NetworkIdentity>()->onRpc("LoadScene", [this, where](const RpcArgs& args) {
            // std::get throws if the argument has another type, which is why the tests send an
            // explicit std::int32_t.
            delivered.push_back(where + " " + std::to_string(std::get<std::int32_t>(args.at(0))));
        });
    }

    // The caller owns the client, while clients_ keeps a bare pointer for run(). The recorder is
    // declared before the client in the tests, so it outlives it.
    std::unique_ptr<RelayClient> client(Recorder& recorder, double timeout = 3) {
        RelayClient::Settings s;
        s.port = relay_->port();
        s.connectTimeoutSeconds = timeout;
        auto c = std::make_unique<RelayClient>(s);
        c->addListener(recorder);
        clients_.push_back(c.get());
        return c;
    }

    // Ends a client: it is no longer serviced.
    void close(std::unique_ptr<RelayClient>& c) {
        // The pointer leaves the list first, or the next run() would service a destroyed client.
        std::erase(clients_, c.get());
        c.reset();
    }

    // Services every client and steps the engine until `done` or the time is up.
    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 5s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            // The condition is checked only after a round of servicing and a frame, so even one
            // that already holds gets one round.
            for (RelayClient* c : clients_) c->service();
            frames(1);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    // Each request waits for the state the one before it leads to: connected, then in the lobby,
    // then in the room.
    bool intoRoom(RelayClient& c, Recorder& r, bool create) {
        c.connectUsingSettings("2.7");
        if (!run([&] { return c.connected(); })) return false;
        c.joinLobby();
        if (!run([&] { return c.inLobby(); })) return false;
        RoomOptions options{4, true, true, {{"EnvNumber", "1"}}, {"EnvNumber"}};
        if (create)
            c.createRoom("r", options);
        else
            c.joinRoom("r");
        return run([&] { return c.inRoom(); }) && r.saw("joined");
    }

    std::vector<std::string> delivered;
    std::unique_ptr<server::relay::RelayService> relay_;
    std::vector<RelayClient*> clients_;
};

TEST_F(RelayClientTest, EventsFollowTheRoomFromConnectToAMasterLeaving) {
    Recorder ra, rb;
    auto a = client(ra), b = client(rb);
    ASSERT_TRUE(intoRoom(*a, ra, true));
    EXPECT_EQ(ra.events, (std::vector<std::string>{"connected", "lobby", "created", "joined"}));
    EXPECT_TRUE(a->isMasterClient());
    EXPECT_EQ(a->roomProperty("EnvNumber"), "1");

    b->connectUsingSettings("2.7");
    ASSERT_TRUE(run([&] { return b->connected(); }));
    b->joinLobby();
    ASSERT_TRUE(run([&] { return b->roomList().size() == 1; }));
    EXPECT_EQ(b->roomList()[0].name, "r");
    EXPECT_EQ(b->roomList()[0].playerCount, 1);
    b->joinRoom("r");
    // The two clients learn of the join separately; without waiting for both, `a` could still
    // count one player.
    ASSERT_TRUE(run([&] { return b->inRoom() && ra.saw("entered 2"); }));
    EXPECT_EQ(b->playerCount(), 2);
    EXPECT_EQ(a->playerCount(), 2);
    EXPECT_FALSE(b->isMasterClient());
    EXPECT_EQ(b->localActorNumber(), 2);

    a->leaveRoom();
    // Checked before any servicing: leaving takes effect locally at once, and the return to the
    // lobby comes later.
    EXPECT_FALSE(a->inRoom());
    ASSERT_TRUE(run([&] { return rb.saw("master 2") && a->inLobby(); }));
    EXPECT_TRUE(b->isMasterClient());
    EXPECT_TRUE(rb.saw("player left 1"));
    EXPECT_TRUE(ra.saw("left"));

    a->joinRoom("nowhere");
    EXPECT_TRUE(run([&] { return ra.saw("join failed RoomMissing"); }));
}

TEST_F(RelayClientTest, CallsCreationsAndStateReachTheOtherClient) {
    Recorder ra, rb;
    auto a = client(ra), b = client(rb);
    ASSERT_TRUE(intoRoom(*a, ra, true));
    ASSERT_TRUE(intoRoom(*b, rb, false));

    // Both clients share this process's scene: the sender's own handler runs at once, the
    // other client's when the call arrives.
    a->rpc(*findNetworkIdentity(1), "LoadScene", RpcTarget::AllBuffered, 0, {std::int32_t(7)});
    EXPECT_EQ(delivered.size(), 1u);
    ASSERT_TRUE(run([&] { return delivered.size() == 2; }));

    GameObject* mine = a->instantiate("Ene01", {1, 0, 1}, Quat::identity(), 0);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->getComponent<NetworkIdentity>()->viewId, 1001);
    GameObject* copy = nullptr;
    ASSERT_TRUE(run([&] {
        engine.forEachObject([&](GameObject& o) {
            // The copy has the same view id as the original and lives in the same scene, so the
            // original must be ruled out by address.
            if (&o != mine && o.getComponent<NetworkIdentity>() &&
                o.getComponent<NetworkIdentity>()->viewId == 1001)
                copy = &o;
            return copy != nullptr;
        });
        return copy != nullptr;
    }));
    EXPECT_EQ(copy->getComponent<NetworkIdentity>()->ownerActor, 1);

    // The owner walks along x and sits; the copy follows smoothly, a little behind.
    Ref<GameObject> copyRef(copy);
    mine->getComponent<Animator>()->setBool("Sit", true);
    auto start = std::chrono::steady_clock::now();
    float lastX = copy->transform().position().x;
    bool monotonic = true;
    run([&] {
        float t = std::chrono::duration<float>(std::chrono::steady_clock::now() - start).count();
        // The position follows the clock and not the number of frames, so the speed is 4 units a
        // second however fast the loop turns.
        mine->transform().setPosition({1 + 4 * t, 0, 1});
        float x = copyRef->transform().position().x;
        // One step back beyond the rounding margin clears the flag for good.
        monotonic = monotonic && x >= lastX - 1e-4f;
        lastX = x;
        return t > 1.0f;
    });
    EXPECT_TRUE(monotonic);
    // At 4 units a second, a distance of 1 allows the copy to lag by about a quarter of a second.
    EXPECT_NEAR(copyRef->transform().position().x, mine->transform().position().x, 1.0f);
    EXPECT_GT(copyRef->transform().position().x, 3.0f);
    EXPECT_TRUE(copyRef->getComponent<Animator>()->getBool("Sit"));

    // The owner leaves: its copy goes with it on the other client.
    close(a);
    // The Ref turns empty when the object is destroyed, whereas the plain `copy` pointer could not
    // be tested any more.
    ASSERT_TRUE(run([&] { return !copyRef; }));
}

TEST_F(RelayClientTest, MessagesWaitWhileASceneLoads) {
    Recorder ra, rb;
    auto a = client(ra), b = client(rb);
    ASSERT_TRUE(intoRoom(*a, ra, true));
    ASSERT_TRUE(intoRoom(*b, rb, false));
    b->loadScene(1);
    // Actor 2 is `b`, the second to join. The sender's own handler doesn't run for this target, so
    // a delivery can only be b's.
    a->rpc(*findNetworkIdentity(1), "LoadScene", RpcTarget::Player, 2, {std::int32_t(3)});
    // The call arrives before the engine's frame that switches scenes: it must wait for it.
    auto until = std::chrono::steady_clock::now() + 100ms;
    // Serviced by hand because run() would also step a frame and so complete the scene switch.
    while (std::chrono::steady_clock::now() < until) {
        a->service();
        b->service();
        std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(delivered.empty());
    ASSERT_TRUE(run([&] { return !delivered.empty(); }));
    EXPECT_EQ(delivered, std::vector<std::string>{"in scene 1 3"});

    // A scene that does not exist holds nothing back.
    b->loadScene(9);
    a->rpc(*findNetworkIdentity(1), "LoadScene", RpcTarget::Player, 2, {std::int32_t(4)});
    EXPECT_TRUE(run([&] { return delivered.size() == 2; }));
}

TEST_F(RelayClientTest, AServerThatIsDownFailsAtTheConnectTimeoutAndRetriesAtThatPace) {
    int port = relay_->port();
    relay_->stop();
    Recorder r;
    RelayClient::Settings s;
    s.port = port;
    s.connectTimeoutSeconds = 0.3;
    RelayClient c(s);
    c.addListener(r);
    clients_.push_back(&c);
    int attempts = 0;
    // Reconnects from within the callback and adds the result, so only attempts the client accepts
    // are counted.
    r.whenDisconnected = [&](DisconnectCause) { attempts += c.connectUsingSettings("2.7"); };
    c.connectUsingSettings("2.7");
    // The condition is never true, so this simply runs for a second. Failures fall at about 0.3,
    // 0.6 and 0.9 s, which makes three retries; the bounds of 2 and 4 leave room for timing, while
    // unpaced retries would go far beyond them.
    run([] { return false; }, 1000ms);
    EXPECT_GE(attempts, 2);
    EXPECT_LE(attempts, 4);
    EXPECT_EQ(r.events.at(0), "failed ConnectFailed");
    EXPECT_EQ(r.events.at(1), "disconnected ConnectFailed");
    EXPECT_FALSE(c.connected());
}

// A relay that never answers: quitting then waits for no goodbye (the game's exit did, a
// fifth of a second, whenever the server was down).
TEST_F(RelayClientTest, QuittingBeforeTheRelayAnsweredWaitsForNoGoodbye) {
    const int silent = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    socklen_t length = sizeof at;
    getsockname(silent, reinterpret_cast<sockaddr*>(&at), &length);
    RelayClient::Settings s;
    s.port = ntohs(at.sin_port);
    int reads = 0;
    s.clock = [&reads] { return 0.05 * ++reads; };  // each look at the clock, 50 ms later
    auto c = std::make_unique<RelayClient>(s);
    ASSERT_TRUE(c->connectUsingSettings("1"));
    c->service();
    const int before = reads;
    c.reset();
    EXPECT_LE(reads - before, 1) << "waited for a goodbye from a relay it never reached";
    ::close(silent);
}

TEST_F(RelayClientTest, AServerThatStopsClosesTheRoomAtOnce) {
    Recorder ra;
    auto a = client(ra);
    ASSERT_TRUE(intoRoom(*a, ra, true));
    // The relay stops on a thread of its own while this one keeps servicing the client, which has
    // to notice the closing within 2 s.
    std::thread stopper([&] { relay_->stop(); });
    ASSERT_TRUE(run([&] { return ra.saw("disconnected ServerClosed"); }, 2s));
    stopper.join();
    EXPECT_FALSE(a->inRoom());
    EXPECT_FALSE(a->connected());
}

}  // namespace
}  // namespace hs
