// Load tool for the room relay: N rooms of 4 clients, each client sending its character's state
// at 15 Hz and a remote call twice a second, on loopback. The same clients and traffic are then
// run against a bare ENet server that only fans each packet out to the sender's group of four
// (a room without rules), measured in the same run as the baseline.
//
//   relay_load --server build/hideandseek-server [--rooms 10,50,100,250] [--seconds 5]
//              [--cluster 1,2,4]
//
// Reports per room count: messages forwarded per second (received by clients), the round trip
// client -> server -> other client (p50, p99), and the server's CPU and memory per room.
// With --cluster it runs each room count against that many relay processes sharing one
// redis-server (rooms spread evenly, each on the process its clients connect to), beside as
// many bare forwarders, and reports the throughput beside N times the single process's, with
// Redis's own CPU, commands and bytes sent a second. One relay process forwards about 60,000
// messages a second, so 1,000 rooms (204,000 offered) is --rooms 250 --cluster 4. Clients knock a
// few at a time per thread and knock again when a handshake is lost.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include "protocol/enet_channels.hpp"
#include "protocol/messages.hpp"
#include "support/cluster.hpp"

namespace P = hs::protocol;
using Clock = std::chrono::steady_clock;

namespace {

// Each measurement is one call to measure, which spawns the server processes, reads their ports
// from their first output line, and splits the rooms among worker threads running drive. The
// workers take their clients through the join handshake, then send traffic on a timer until told
// to stop. They share only the atomic flags in Shared, and each fills its own Tally, which measure
// merges after joining the threads. The baseline server is this same binary started again with
// --echo, which lands in runEcho. All timestamps count from kStart, so a time stamped by one
// worker can be compared in another.
const Clock::time_point kStart = Clock::now();
// Wraps after 2^32 microseconds, about 71 minutes. Differences are taken in unsigned arithmetic,
// so a round trip that spans one wrap still comes out right.
std::uint32_t nowMicros() {
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - kStart).count());
}

// ---- the bare baseline -------------------------------------------------------------------

int runEcho() {
    enet_initialize();
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    // Port 0 lets the kernel pick a free port. The socket is asked for it afterwards, and the
    // printed line hands it to spawn in the parent process.
    address.port = 0;
    ENetHost* host = enet_host_create(&address, 4000, P::kChannels, 0, 0);
    if (!host) return 1;
    ENetAddress bound{};
    enet_socket_get_address(host->socket, &bound);
    std::printf("listening echo=127.0.0.1:%u\n", bound.port);
    // Stdout is a pipe here and therefore fully buffered. Without the flush the parent would wait
    // in spawn for a line that never leaves this process.
    std::fflush(stdout);
    ENetEvent event;
    for (;;) {
        int got = enet_host_service(host, &event, 2);
        while (got > 0) {
            if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                // The group comes from the peer's slot in the host's array, not from any room
                // number: slot 6 gives 6 / 4 * 4 = 4, so its packets go to slots 4 to 7 except
                // itself.
                std::size_t group = (event.peer - host->peers) / 4 * 4;
                for (std::size_t i = group; i < group + 4 && i < host->peerCount; ++i)
                    if (&host->peers[i] != event.peer &&
                        host->peers[i].state == ENET_PEER_STATE_CONNECTED)
                        enet_peer_send(&host->peers[i], event.channelID, event.packet);
                // Each successful enet_peer_send takes a reference, and ENet frees the packet when
                // the last one is released. A count of zero means no peer took it, so it has to be
                // freed here.
                if (event.packet->referenceCount == 0) enet_packet_destroy(event.packet);
            }
            // Drains events that are already queued without touching the network again, so one
            // wakeup handles a whole burst before the single flush below.
            got = enet_host_check_events(host, &event);
        }
        enet_host_flush(host);
    }
}

// ---- a server process and what it costs --------------------------------------------------

struct Server {
    pid_t pid = -1;
    int port = 0;
};

// The port of the relay's field in a server's first line: "listening relay=H:P http=H:P" from
// the full server, "listening echo=H:P" from the baseline. 0 when there is none.
int relayPort(const std::string& line) {
    for (const char* key : {" relay=", " echo="}) {
        auto field = line.find(key);
        if (field == std::string::npos) continue;
        auto end = line.find(' ', field + 1);
        auto colon = line.rfind(':', end);
        if (colon == std::string::npos || colon < field) return 0;
        return std::atoi(line.c_str() + colon + 1);
    }
    return 0;
}

Server spawn(const std::vector<std::string>& args) {
    int out[2];
    if (pipe(out) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], STDOUT_FILENO);
        close(out[0]);
        std::vector<char*> argv;
        for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    return {pid, relayPort(line)};
}

// Waits for the process to exit, so the next measurement does not share the CPU with it. Resetting
// pid makes a second call do nothing.
void stop(Server& s) {
    if (s.pid <= 0) return;
    kill(s.pid, SIGTERM);
    waitpid(s.pid, nullptr, 0);
    s.pid = -1;
}

// User plus system time used so far, summed over the process's threads. Callers take the
// difference of two readings, and the process must still exist for both.
double cpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), {});
    // The second field is the program name in parentheses and may itself contain spaces or
    // parentheses, so counting starts after the last closing one, at field 3. Fields 14 and 15 are
    // user and system time in clock ticks: 250 + 50 ticks at 100 per second are 3.0 seconds.
    std::istringstream fields(all.substr(all.rfind(')') + 2));
    std::string f;
    long utime = 0, stime = 0;
    for (int i = 3; fields >> f; ++i) {
        if (i == 14) utime = std::stol(f);
        if (i == 15) {
            stime = std::stol(f);
            break;
        }
    }
    return double(utime + stime) / sysconf(_SC_CLK_TCK);
}

// Resident memory as the kernel reports it, in KiB, or 0 if the status file has no such line or
// cannot be read.
long rssKiB(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
}

// Redis's own counts: commands processed and bytes sent to its clients.
struct RedisCounts {
    double commands = 0, bytesOut = 0;
};
RedisCounts redisCounts(int port) {
    RedisCounts counts;
    std::string command = "redis-cli -p " + std::to_string(port) + " info stats";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return counts;
    char line[256];
    while (std::fgets(line, sizeof line, pipe)) {
        std::string text = line;
        auto value = [&](const char* key) { return std::atof(text.c_str() + std::strlen(key)); };
        if (text.rfind("total_commands_processed:", 0) == 0)
            counts.commands = value("total_commands_processed:");
        if (text.rfind("total_net_output_bytes:", 0) == 0)
            counts.bytesOut = value("total_net_output_bytes:");
    }
    pclose(pipe);
    return counts;
}

// ---- the clients -------------------------------------------------------------------------

struct Client {
    ENetPeer* peer = nullptr;
    int room = 0;
    int seat = 0;  // 0 creates the room
    int actor = 0;
    bool ready = false;  // in its room with its character created
    double nextState = 0;
    double nextCall = 0;
    double retryJoin = 0;
    bool connecting = false;  // a handshake of this client under way
    bool welcomed = false;    // the server answered its hello
    double knockedAt = 0;
};

// A client the server has not welcomed this long after it knocked lost its handshake (the
// relay never resends its half, and the lost half of a handshake is only noticed by ENet's
// time-out of up to 30 s): it knocks again.
constexpr double kWelcomeWithin = 3;

// Handshakes a thread keeps under way at once. The relay forgets a handshake it cannot finish
// within its short hold, so 4,000 clients all knocking in the same millisecond would measure
// its flood guard, not its forwarding; players arrive spread out.
constexpr int kHandshakesAtOnce = 8;

// Written by measure and the workers at the same time, hence atomics throughout. An atomic cannot
// be moved, so roomMade gets its full size in the constructor and must not grow.
struct Shared {
    std::atomic<bool> measuring{false};
    std::atomic<bool> done{false};
    std::atomic<int> ready{0};
    std::vector<std::atomic<bool>> roomMade;
    explicit Shared(int rooms) : roomMade(rooms) {}
};

// Owned by one worker while it runs and read by measure only after the join, so it needs no lock.
struct Tally {
    std::uint64_t received = 0;
    std::vector<std::uint32_t> rtt;  // microseconds
};

double seconds() {
    return std::chrono::duration<double>(Clock::now() - kStart).count();
}

// ENet copies the bytes into its own packet, so callers may pass a temporary. Reliable and
// unreliable traffic use separate channels, so a resent reliable packet does not hold back state
// updates.
void sendPacket(ENetPeer* peer, const std::vector<std::uint8_t>& bytes, bool reliable) {
    ENetPacket* p =
        enet_packet_create(bytes.data(), bytes.size(), reliable ? ENET_PACKET_FLAG_RELIABLE : 0);
    enet_peer_send(peer, reliable ? P::kReliableChannel : P::kStateChannel, p);
}

// One thread's share of the rooms: its own ENet host with a peer per client.
// Room r's clients connect to ports[r % ports.size()].
void drive(const std::vector<int>& ports, bool relay, int firstRoom, int rooms, Shared& shared,
           Tally& tally) {
    ENetHost* host = enet_host_create(nullptr, rooms * 4, P::kChannels, 0, 0);
    ENetAddress address{};
    enet_address_set_host_ip(&address, "127.0.0.1");
    std::vector<Client> clients(rooms * 4);
    for (std::size_t i = 0; i < clients.size(); ++i) {
        clients[i].room = firstRoom + int(i) / 4;
        clients[i].seat = int(i) % 4;
    }
    int handshaking = 0;
    auto connect = [&](Client& c) {
        address.port = static_cast<enet_uint16>(ports[c.room % ports.size()]);
        c.knockedAt = seconds();
        c.peer = enet_host_connect(host, &address, P::kChannels, P::kProtocolId);
        if (!c.peer) return;
        c.peer->data = &c;
        c.connecting = true;
        ++handshaking;
    };
    std::size_t nextToConnect = 0;
    auto name = [](int room) { return "load-" + std::to_string(room); };
    auto makeReady = [&](Client& c) {
        c.ready = true;
        shared.ready.fetch_add(1);
        c.nextState = seconds() + (std::rand() % 1000) / 15000.0;
        c.nextCall = seconds() + (std::rand() % 1000) / 2000.0;
    };
    ENetEvent event;
    while (!shared.done) {
        int got = enet_host_service(host, &event, 1);
        while (got > 0) {
            Client& c = *static_cast<Client*>(event.peer->data);
            if (c.connecting && event.type != ENET_EVENT_TYPE_RECEIVE) {
                c.connecting = false;
                --handshaking;
            }
            if (event.type == ENET_EVENT_TYPE_DISCONNECT) {
                // A handshake the relay forgot times out here: knock again.
                c.peer = nullptr;
                if (!c.ready) connect(c);
            } else if (event.type == ENET_EVENT_TYPE_CONNECT) {
                if (relay)
                    sendPacket(
                        c.peer,
                        P::encode(P::Hello{P::kProtocolVersion, "hideandseek", "2.7", "load", ""}),
                        true);
                else {
                    c.actor = c.seat + 1;
                    makeReady(c);
                }
            } else if (event.type == ENET_EVENT_TYPE_RECEIVE) {
                const std::uint8_t* d = event.packet->data;
                std::size_t n = event.packet->dataLength;
                auto type = P::peekType(d, n);
                if (type == P::MessageType::State) {
                    P::State s;
                    if (shared.measuring && P::decode(d, n, s)) {
                        ++tally.received;
                        tally.rtt.push_back(nowMicros() - s.timeMs);
                    }
                } else if (type == P::MessageType::Rpc) {
                    if (shared.measuring) ++tally.received;
                } else if (type == P::MessageType::Welcome) {
                    c.welcomed = true;
                    sendPacket(c.peer, P::encode(P::JoinLobby{false}), true);
                } else if (type == P::MessageType::LobbyJoined) {
                    if (c.seat == 0)
                        sendPacket(c.peer,
                                   P::encode(P::CreateRoom{name(c.room), {4, false, true, {}, {}}}),
                                   true);
                    else
                        c.retryJoin = seconds();
                } else if (type == P::MessageType::RoomJoined) {
                    P::RoomJoined j;
                    P::decode(d, n, j);
                    c.actor = j.localActor;
                    if (c.seat == 0) shared.roomMade[c.room] = true;
                    c.retryJoin = 0;
                    sendPacket(
                        c.peer,
                        P::encode(P::Instantiate{c.actor, c.actor * 1000 + 1, "Ene01", {}, {}, 0}),
                        true);
                    makeReady(c);
                } else if (type == P::MessageType::RoomFailed) {
                    c.retryJoin = seconds() + 0.05;
                }
                enet_packet_destroy(event.packet);
            }
            got = enet_host_check_events(host, &event);
        }
        while (handshaking < kHandshakesAtOnce && nextToConnect < clients.size())
            connect(clients[nextToConnect++]);
        double now = seconds();
        for (Client& c : clients) {
            if (!c.peer) {
                // Started, but no peer slot was free when it knocked again.
                if (c.knockedAt > 0 && !c.ready && handshaking < kHandshakesAtOnce) connect(c);
                continue;
            }
            if (!c.ready) {
                if (relay && !c.welcomed && now - c.knockedAt > kWelcomeWithin) {
                    if (c.connecting) --handshaking;
                    c.connecting = false;
                    enet_peer_reset(c.peer);
                    connect(c);
                    continue;
                }
                if (c.retryJoin > 0 && now >= c.retryJoin && shared.roomMade[c.room]) {
                    c.retryJoin = now + 1;
                    sendPacket(c.peer, P::encode(P::JoinRoom{name(c.room)}), true);
                }
                continue;
            }
            if (now >= c.nextState) {
                c.nextState += 1.0 / 15;
                sendPacket(c.peer,
                           P::encode(P::State{
                               c.actor * 1000 + 1, nowMicros(), {1, 2, 3}, {0, 0, 0, 1}, 3, 5}),
                           false);
            }
            if (now >= c.nextCall) {
                c.nextCall += 0.5;
                sendPacket(
                    c.peer,
                    P::encode(P::Rpc{c.actor, 1, P::RpcTarget::All, 0, "SpawnMultiplayer", {}}),
                    true);
            }
        }
        enet_host_flush(host);
    }
    for (Client& c : clients)
        if (c.peer) enet_peer_disconnect_now(c.peer, 0);
    enet_host_flush(host);
    enet_host_destroy(host);
}

struct Figures {
    double forwardedPerSecond = 0;
    double p50 = 0, p99 = 0;  // milliseconds
    double cpuPercent = 0;    // of every server process together
    double redisCpuPercent = 0;
    double redisCommandsPerSecond = 0, redisKiBPerSecond = 0;
    double kibPerRoom = 0;
    int clientsIn = 0;
    int clients = 0;
};

Figures measure(const std::vector<std::string>& serverArgs, bool relay, int rooms, double window,
                int processes = 1, pid_t redis = -1, int redisPort = 0) {
    Figures f;
    std::vector<Server> servers;
    std::vector<int> ports;
    for (int i = 0; i < processes; ++i) {
        servers.push_back(spawn(serverArgs));
        ports.push_back(servers.back().port);
        if (servers.back().port == 0) {
            for (Server& s : servers) stop(s);
            return f;
        }
    }
    auto totalCpu = [&] {
        double sum = 0;
        for (Server& s : servers) sum += cpuSeconds(s.pid);
        return sum;
    };
    auto totalRss = [&] {
        long sum = 0;
        for (Server& s : servers) sum += rssKiB(s.pid);
        return sum;
    };
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    long idleRss = totalRss();
    // A thread drives at most 25 rooms: with more, its ENet host falls behind its 100 clients'
    // handshakes and 1,000 rooms never all get in.
    int threads = std::clamp(rooms / 25, 1, 40);
    Shared shared(rooms);
    std::vector<Tally> tallies(threads);
    std::vector<std::thread> workers;
    for (int t = 0, first = 0; t < threads; ++t) {
        int share = rooms / threads + (t < rooms % threads ? 1 : 0);
        workers.emplace_back(drive, std::cref(ports), relay, first, share, std::ref(shared),
                             std::ref(tallies[t]));
        first += share;
    }
    auto deadline = Clock::now() + std::chrono::seconds(60);
    while (shared.ready < rooms * 4 && Clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    f.clientsIn = shared.ready;
    f.clients = rooms * 4;
    std::this_thread::sleep_for(std::chrono::seconds(1));  // settle
    double cpu0 = totalCpu();
    double redis0 = redis > 0 ? cpuSeconds(redis) : 0;
    RedisCounts counts0 = redisPort ? redisCounts(redisPort) : RedisCounts{};
    auto t0 = Clock::now();
    shared.measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(window));
    shared.measuring = false;
    double elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
    double cpu = totalCpu() - cpu0;
    if (redis > 0) f.redisCpuPercent = 100 * (cpuSeconds(redis) - redis0) / elapsed;
    if (redisPort) {
        RedisCounts counts = redisCounts(redisPort);
        f.redisCommandsPerSecond = (counts.commands - counts0.commands) / elapsed;
        f.redisKiBPerSecond = (counts.bytesOut - counts0.bytesOut) / 1024 / elapsed;
    }
    long loadRss = totalRss();
    shared.done = true;
    for (auto& w : workers) w.join();
    for (Server& s : servers) stop(s);

    std::vector<std::uint32_t> rtt;
    std::uint64_t received = 0;
    for (Tally& t : tallies) {
        received += t.received;
        rtt.insert(rtt.end(), t.rtt.begin(), t.rtt.end());
    }
    std::sort(rtt.begin(), rtt.end());
    auto pct = [&](double p) {
        return rtt.empty() ? 0 : rtt[std::size_t(p * (rtt.size() - 1))] / 1000.0;
    };
    f.forwardedPerSecond = received / elapsed;
    f.p50 = pct(0.50);
    f.p99 = pct(0.99);
    f.cpuPercent = 100 * cpu / elapsed;
    f.kibPerRoom = double(loadRss - idleRss) / rooms;
    return f;
}

// Each room count on 1, 2, 4 ... relay processes sharing one Redis, beside as many bare
// forwarders in the same run; the scaling is the throughput beside the single process's times
// the process count.
int runClusters(const std::string& serverBinary, const std::vector<std::string>& echoArgs,
                const std::string& dataDir, const std::vector<int>& roomCounts,
                const std::vector<int>& clusters, double window) {
    hs::test::RedisProcess redisServer(dataDir + "/redis");
    pid_t redis = redisServer.pid();
    std::vector<std::string> args{serverBinary, "--services", "relay", "--relay-port", "0",
                                  "--storage", redisServer.url(), "--data-dir", dataDir,
                                  "--log-level", "warn",
                                  // Every client comes from loopback.
                                  "--relay-peers-per-address", "4095"};
    std::printf("cores online: %ld\n", sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("%6s %5s %-6s %12s %9s %9s %9s %8s %9s %9s   %s\n", "rooms", "procs", "server",
                "fwd msg/s", "p50 ms", "p99 ms", "cpu %", "redis %", "msg/cpu-s", "KiB/room",
                "vs N x one process; relay/echo: throughput, p99");
    for (int rooms : roomCounts) {
        double single = 0;
        for (int n : clusters) {
            Figures echo = measure(echoArgs, false, rooms * n, window, n);
            Figures relay = measure(args, true, rooms * n, window, n, redis, redisServer.port());
            if (n == 1 || single == 0) single = relay.forwardedPerSecond / n;
            for (auto [label, f] : {std::pair{"echo", &echo}, std::pair{"relay", &relay}}) {
                std::printf(
                    "%6d %5d %-6s %12.0f %9.3f %9.3f %9.1f %8.1f %9.0f %9.1f", rooms * n, n, label,
                    f->forwardedPerSecond, f->p50, f->p99, f->cpuPercent, f->redisCpuPercent,
                    f->forwardedPerSecond / std::max(1e-9, f->cpuPercent / 100), f->kibPerRoom);
                if (f == &relay)
                    std::printf("   %.2fx; %.2fx, %.2fx; redis %.0f cmd/s, %.0f KiB/s out",
                                relay.forwardedPerSecond / std::max(1.0, single * n),
                                relay.forwardedPerSecond / std::max(1.0, echo.forwardedPerSecond),
                                relay.p99 / std::max(1e-3, echo.p99), relay.redisCommandsPerSecond,
                                relay.redisKiBPerSecond);
                if (f->clientsIn != f->clients)
                    std::printf("  (%d of %d got in)", f->clientsIn, f->clients);
                std::printf("\n");
            }
            std::fflush(stdout);
        }
    }
    redisServer.kill();
    std::string rm = "rm -rf " + dataDir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::string serverBinary;
    std::vector<int> roomCounts{10, 50, 100, 250};
    double window = 5;
    std::vector<int> clusters;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--echo") return runEcho();
        if (a == "--help") {
            std::puts(
                "relay_load --server PATH [--rooms 10,50,100,250] [--seconds 5] "
                "[--cluster 1,2,4]");
            return 0;
        }
        if (i + 1 >= argc) break;
        if (a == "--server")
            serverBinary = argv[++i];
        else if (a == "--seconds")
            window = std::atof(argv[++i]);
        else if (a == "--rooms" || a == "--cluster") {
            auto& into = a == "--rooms" ? roomCounts : clusters;
            into.clear();
            std::stringstream list(argv[++i]);
            for (std::string n; std::getline(list, n, ',');) into.push_back(std::stoi(n));
        }
    }
    if (serverBinary.empty()) {
        std::fputs("relay_load: --server PATH (the hideandseek-server binary) is required\n",
                   stderr);
        return 2;
    }
    enet_initialize();
    char self[4096];
    ssize_t len = readlink("/proc/self/exe", self, sizeof self - 1);
    if (len <= 0) return 1;
    self[len] = 0;
    std::string dataDir = "/tmp/relay-load-" + std::to_string(getpid());
    std::vector<std::string> relayArgs{serverBinary, "--relay-port", "0", "--data-dir", dataDir,
                                       "--log-level", "warn",
                                       // Every client comes from loopback.
                                       "--relay-peers-per-address", "4095"};
    std::vector<std::string> echoArgs{self, "--echo"};
    if (!clusters.empty())
        return runClusters(serverBinary, echoArgs, dataDir, roomCounts, clusters, window);

    std::printf("%6s  %-6s %12s %9s %9s %7s %10s   %s\n", "rooms", "server", "fwd msg/s", "p50 ms",
                "p99 ms", "cpu %", "KiB/room", "relay/echo: throughput, p99");
    for (int rooms : roomCounts) {
        Figures echo = measure(echoArgs, false, rooms, window);
        Figures relay = measure(relayArgs, true, rooms, window);
        for (auto [label, f] : {std::pair{"echo", &echo}, std::pair{"relay", &relay}})
            std::printf("%6d  %-6s %12.0f %9.3f %9.3f %7.1f %10.1f%s\n", rooms, label,
                        f->forwardedPerSecond, f->p50, f->p99, f->cpuPercent, f->kibPerRoom,
                        f->clientsIn == f->clients
                            ? ""
                            : ("  (" + std::to_string(f->clientsIn) + " of " +
                               std::to_string(f->clients) + " clients got in)")
                                  .c_str());
        std::printf("%6s  %-6s %12s %9s %9s %7s %10s   %.2fx, %.2fx\n", "", "", "", "", "", "", "",
                    relay.forwardedPerSecond / std::max(1.0, echo.forwardedPerSecond),
                    relay.p99 / std::max(1e-3, echo.p99));
        std::fflush(stdout);
    }
    std::string rm = "rm -rf " + dataDir;
    return std::system(rm.c_str()) == 0 ? 0 : 1;
}
