// Several relay processes sharing one Redis: players who ask for the same room on different
// processes meet in it, the relay client follows a redirect without the game seeing a
// reconnect, the lobby covers every process, and a killed process takes only its own rooms.
#include <thread>

#include <gtest/gtest.h>

#include "platform/network/relay_client.hpp"
#include "tests/network/recorder.hpp"
#include "tests/platform/engine_fixture.hpp"
#include "tests/support/cluster.hpp"
#include "tests/support/scratch_dir.hpp"

namespace hs {
namespace {

using namespace std::chrono_literals;

const RoomOptions kFriendsRoom{4, false, true, {{"GameType", "2"}}, {"GameType"}};
const RoomOptions kPublicRoom{2, true, true, {{"EnvNumber", "1"}}, {"EnvNumber"}};

class RelayClusterTest : public ::testing::Test, public test::EngineFixture {
protected:
    void SetUp() override {
        dir_ = test::scratchDir("relay-cluster");
        redis_ = std::make_unique<test::RedisProcess>(std::filesystem::path(dir_) / "redis");
        open([](Scene&) {});
    }
    void TearDown() override { std::filesystem::remove_all(dir_); }

    void relays(int count) {
        for (int i = 0; i < count; ++i)
            relays_.push_back(std::make_unique<test::ClusterProcess>(
                dir_, "relay" + std::to_string(i), "relay", redis_->url()));
    }

    // A client configured with relay `index` only, as the game is.
    RelayClient& client(int index, Recorder& recorder) {
        RelayClient::Settings s;
        s.port = relays_.at(index)->relayPort();
        s.connectTimeoutSeconds = 3;
        clients_.push_back(std::make_unique<RelayClient>(s));
        clients_.back()->addListener(recorder);
        clients_.back()->setLobbyStatistics(true);
        return *clients_.back();
    }

    bool run(const std::function<bool()>& done, std::chrono::milliseconds limit = 8s) {
        auto until = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < until) {
            for (auto& c : clients_) c->service();
            frames(1);
            if (done()) return true;
            std::this_thread::sleep_for(2ms);
        }
        return false;
    }

    bool intoLobby(RelayClient& c) {
        c.connectUsingSettings("2.7");
        if (!run([&] { return c.connected(); })) return false;
        c.joinLobby();
        return run([&] { return c.inLobby(); });
    }

    // The game's reactions to the connection: exactly one connect and one lobby join, no
    // disconnect, whatever redirects happened.
    static void expectOneConnection(const Recorder& r) {
        EXPECT_EQ(r.count("connected"), 1);
        EXPECT_EQ(r.count("lobby"), 1);
        for (const std::string& e : r.events)
            EXPECT_EQ(e.rfind("disconnected", 0), std::string::npos) << e;
    }

    std::string dir_;
    std::unique_ptr<test::RedisProcess> redis_;
    std::vector<std::unique_ptr<test::ClusterProcess>> relays_;
    std::vector<std::unique_ptr<RelayClient>> clients_;
};

TEST_F(RelayClusterTest, FourClientsOnThreeRelaysMeetInOneFriendsRoom) {
    relays(3);
    Recorder r[4];
    std::vector<RelayClient*> c;
    for (int i = 0; i < 4; ++i) c.push_back(&client(i % 3, r[i]));
    for (RelayClient* each : c) ASSERT_TRUE(intoLobby(*each));
    // All at once: the directory, not the order of arrival, decides where the room lives.
    for (RelayClient* each : c) each->joinOrCreateRoom("our-room", kFriendsRoom);
    ASSERT_TRUE(run([&] {
        return std::all_of(c.begin(), c.end(),
                           [](RelayClient* x) { return x->playerCount() == 4; });
    })) << "players in the room: "
        << c[0]->playerCount() << c[1]->playerCount() << c[2]->playerCount() << c[3]->playerCount();
    int created = 0;
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c[i]->roomName(), "our-room");
        EXPECT_TRUE(r[i].saw("joined"));
        created += r[i].count("created");
        expectOneConnection(r[i]);
    }
    EXPECT_EQ(created, 1);
    // A fifth player finds the room full, from any process.
    Recorder late;
    RelayClient& fifth = client(1, late);
    ASSERT_TRUE(intoLobby(fifth));
    fifth.joinOrCreateRoom("our-room", kFriendsRoom);
    EXPECT_TRUE(run([&] { return late.saw("join failed RoomFull"); }));
}

TEST_F(RelayClusterTest, TheLobbyListsEveryProcessAndAJoinFollowsTheRoom) {
    relays(2);
    Recorder ra, rb, rc;
    RelayClient& a = client(0, ra);
    RelayClient& b = client(1, rb);
    RelayClient& c = client(1, rc);
    ASSERT_TRUE(intoLobby(a));
    ASSERT_TRUE(intoLobby(b));
    ASSERT_TRUE(intoLobby(c));
    a.createRoom("public-a", kPublicRoom);
    ASSERT_TRUE(run([&] { return a.inRoom(); }));
    // b, on the other process, sees a's room and everyone online outside rooms.
    ASSERT_TRUE(run([&] { return b.roomList().size() == 1 && b.playersOnline() == 2; }))
        << b.roomList().size() << " rooms, " << b.playersOnline() << " online";
    EXPECT_EQ(b.roomList()[0].name, "public-a");
    EXPECT_EQ(b.roomList()[0].playerCount, 1);
    EXPECT_EQ(b.roomList()[0].customProperties.at("EnvNumber"), "1");
    // A name in use on one process is taken on all.
    c.createRoom("public-a", kPublicRoom);
    EXPECT_TRUE(run([&] { return rc.saw("create failed NameTaken"); }));
    c.joinRoom("nobody-here");
    EXPECT_TRUE(run([&] { return rc.saw("join failed RoomMissing"); }));

    b.joinRoom("public-a");
    ASSERT_TRUE(run([&] { return b.inRoom() && a.playerCount() == 2; }));
    EXPECT_EQ(rb.events, (std::vector<std::string>{"connected", "lobby", "joined"}));
    EXPECT_TRUE(ra.saw("entered 2"));
    EXPECT_TRUE(run([&] { return c.roomList().size() == 1 && c.roomList()[0].playerCount == 2; }));
}

TEST_F(RelayClusterTest, AKilledRelayTakesOnlyItsOwnRooms) {
    relays(2);
    Recorder rd1, rd2, rs1, rs2;
    RelayClient& doomed1 = client(1, rd1);  // its room lives on relay 1
    RelayClient& doomed2 = client(0, rd2);  // sent on there from relay 0
    RelayClient& safe1 = client(0, rs1);
    RelayClient& safe2 = client(0, rs2);
    for (RelayClient* each : {&doomed1, &doomed2, &safe1, &safe2}) ASSERT_TRUE(intoLobby(*each));
    doomed1.joinOrCreateRoom("doomed", kFriendsRoom);
    ASSERT_TRUE(run([&] { return doomed1.inRoom(); }));
    doomed2.joinOrCreateRoom("doomed", kFriendsRoom);
    safe1.joinOrCreateRoom("safe", kFriendsRoom);
    safe2.joinOrCreateRoom("safe", kFriendsRoom);
    ASSERT_TRUE(run([&] {
        return doomed1.playerCount() == 2 && doomed2.playerCount() == 2 &&
               safe1.playerCount() == 2 && safe2.playerCount() == 2;
    }));

    relays_[1]->process().signal(SIGKILL);
    // The room's clients learn it is gone: their connection closes, they are in no room.
    ASSERT_TRUE(run([&] { return !doomed1.connected() && !doomed2.connected(); }, 40s));
    EXPECT_FALSE(doomed2.inRoom());
    EXPECT_TRUE(rd2.saw("disconnected ConnectionLost")) << rd2.events.back();
    // The other process's room saw nothing of it.
    EXPECT_EQ(safe1.playerCount(), 2);
    EXPECT_EQ(safe2.playerCount(), 2);
    expectOneConnection(rs1);
    expectOneConnection(rs2);
    // The player whose relay lives starts a new match there at once, under the same name.
    ASSERT_TRUE(intoLobby(doomed2));
    doomed2.joinOrCreateRoom("doomed", kFriendsRoom);
    EXPECT_TRUE(run([&] { return doomed2.inRoom(); }));
    EXPECT_TRUE(rd2.saw("created"));
}

TEST_F(RelayClusterTest, WhileRedisIsDownNewRoomsAreRefusedAtOnceAndRunningOnesGoOn) {
    relays(2);
    Recorder ra, rb, rc;
    RelayClient& a = client(0, ra);
    RelayClient& b = client(0, rb);
    RelayClient& c = client(1, rc);
    for (RelayClient* each : {&a, &b, &c}) ASSERT_TRUE(intoLobby(*each));
    a.joinOrCreateRoom("before", kFriendsRoom);
    ASSERT_TRUE(run([&] { return a.inRoom(); }));
    b.joinOrCreateRoom("before", kFriendsRoom);
    ASSERT_TRUE(run([&] { return a.playerCount() == 2 && b.playerCount() == 2; }));

    redis_->kill();
    auto start = std::chrono::steady_clock::now();
    c.joinOrCreateRoom("during", kFriendsRoom);
    ASSERT_TRUE(run([&] { return rc.saw("join failed NotReady"); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    // The room already running is the relay's own: it goes on, and so do its calls.
    b.leaveRoom();
    EXPECT_TRUE(run([&] { return ra.saw("player left 2") && a.playerCount() == 1; }));

    redis_->start();
    // The relay reconnects by itself: a request made again is placed.
    std::erase(rc.events, "join failed NotReady");
    auto until = std::chrono::steady_clock::now() + 8s;
    while (!c.inRoom() && std::chrono::steady_clock::now() < until) {
        c.joinOrCreateRoom("after", kFriendsRoom);
        run([&] { return c.inRoom() || rc.saw("join failed NotReady"); }, 1s);
        std::erase(rc.events, "join failed NotReady");
    }
    EXPECT_TRUE(c.inRoom());
    expectOneConnection(rc);
}

}  // namespace
}  // namespace hs
