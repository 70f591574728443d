// Golden bytes of every relay message: the wire must not change by accident, since old clients
// and servers keep speaking it. Each packet also decodes back to itself and rejects every
// truncation and any trailing byte.
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "protocol/messages.hpp"
#include "protocol/replay_log.hpp"

namespace hs::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Two lowercase digits per byte, high half first, so the result compares as text with the golden
// strings.
std::string hex(const Bytes& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (std::uint8_t b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// The inverse of hex(), which also takes spaces so that packets can be written field by field.
// Spaces are dropped before the digits are paired, and an odd last digit is left out.
Bytes unhex(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    Bytes out;
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoi(digits.substr(i, 2), nullptr, 16)));
    return out;
}

// Holds a message with its type erased: roundTrip knows which type to decode, so different
// messages fit in one vector and the tests can loop over them.
struct Golden {
    std::string name;
    Bytes encoded;
    std::string expected;
    std::function<bool(const Bytes&, Bytes&)> roundTrip;  // decode, then encode again
};

// Encodes at once and keeps a lambda that captures nothing and depends only on M. It encodes what
// it decoded, so a field lost in decode() shows up as different bytes. On a failed decode it
// returns false and leaves out untouched.
template <typename M>
Golden golden(std::string name, M message, std::string expected) {
    return {std::move(name), encode(message), std::move(expected), [](const Bytes& in, Bytes& out) {
                M decoded;
                if (!decode(in.data(), in.size(), decoded)) return false;
                out = encode(decoded);
                return true;
            }};
}

std::vector<Golden> goldens() {
    RoomSettings settings{4, false, true, {{"EnvNumber", "1"}, {"GameType", "0"}}, {"EnvNumber"}};
    return {
        golden("Hello", Hello{1, "hs", "2.7", "Ann", "u1"},
               "010100020068730300322e370300416e6e02007531"),
        golden("Welcome", Welcome{}, "02"),
        golden("Refused", Refused{RefusalReason::AppId}, "0301"),
        golden("JoinLobby", JoinLobby{true}, "0401"),
        golden("LobbyJoined", LobbyJoined{}, "05"),
        golden("RoomList", RoomList{{{"r1", 1, 2, true, {{"EnvNumber", "0"}}}}},
               "060100020072310102010100090045"
               "6e764e756d6265720100"
               "30"),
        golden("LobbyStats", LobbyStats{3, 258, 1},
               "070300000002010000"
               "01000000"),
        golden("CreateRoom", CreateRoom{"abc", settings},
               "08030061626304000102000900456e764e756d626572010031080047"
               "616d655479706501003001000900456e764e756d626572"),
        golden("JoinRoom", JoinRoom{"abc"}, "090300616263"),
        golden("JoinOrCreateRoom", JoinOrCreateRoom{"", settings},
               "0a000004000102000900456e764e756d626572010031080047616d65"
               "5479706501003001000900456e764e756d626572"),
        golden("LeaveRoom", LeaveRoom{}, "0b"),
        golden(
            "RoomJoined",
            RoomJoined{
                "abc", true, 2, 1, 4, true, false, {{"GameType", "1"}}, {{1, "Ann"}, {2, "Bob"}}},
            "0c03006162630102000000010000000401000100080047616d655479"
            "70650100310200010000000300416e6e020000000300426f62"),
        golden("RoomFailed", RoomFailed{RoomRequest::Create, RoomFailure::NameTaken}, "0d0003"),
        golden("LeftRoom", LeftRoom{}, "0e"),
        golden("PlayerJoined", PlayerJoined{{3, "Cy"}}, "0f0300000002004379"),
        golden("PlayerLeft", PlayerLeft{1, 2}, "100100000002000000"),
        golden("RoomFlags", RoomFlags{false, false}, "110000"),
        golden("PlayerAway", PlayerAway{2, true}, "160200000001"),
        golden("Seat", Seat{0x0102030405060708}, "170807060504030201"),
        golden("Rejoin", Rejoin{"r", 2, 9, 3},
               "18010072020000000900000000000000"
               "03000000"),
        golden("Rejoined", Rejoined{7}, "1907000000"),
        golden("Rpc LoadScene", Rpc{1, 1, RpcTarget::AllBuffered, 0, "LoadScene", {1}},
               "1201000000010000000109004c6f61645363656e6501000001000000"),
        golden("Rpc to one player",
               Rpc{2, 1, RpcTarget::Player, 3, "MultiplayerGameEnd", {std::string("x"), -2}},
               "120200000001000000020300000012004d756c7469706c6179657247"
               "616d65456e6402000101007800feffffff"),
        golden("Instantiate",
               Instantiate{2, 2001, "Ene03", {1.5f, 0, -2}, {0, 0.7071f, 0, 0.7071f}, 0},
               "1302000000d10700000500456e6530330000c03f00000000000000c0"
               "000000008104353f000000008104353f00"),
        golden("State", State{2001, 1000, {1, 2, 3}, {0, 0, 0, 1}, 3, 5},
               "14d1070000e80300000000803f000000400000404000000000000000"
               "00000000000000803f0305000000"),
    };
}

TEST(ProtocolGoldenBytes, EveryMessageEncodesToItsGoldenBytes) {
    for (const Golden& g : goldens()) EXPECT_EQ(hex(g.encoded), g.expected) << g.name;
}

TEST(ProtocolGoldenBytes, GoldenBytesDecodeToTheSameMessage) {
    for (const Golden& g : goldens()) {
        Bytes again;
        // After a failed decode there is nothing in again to compare, so the test stops here.
        ASSERT_TRUE(g.roundTrip(unhex(g.expected), again)) << g.name;
        EXPECT_EQ(hex(again), g.expected) << g.name;
    }
}

TEST(ProtocolGoldenBytes, TruncatedOrPaddedPacketsAreRejected) {
    for (const Golden& g : goldens()) {
        Bytes packet = unhex(g.expected), out;
        // Runs from the empty packet to one byte short of the full one. For a one-byte message
        // such as Welcome the empty packet is the only cut.
        for (std::size_t n = 0; n < packet.size(); ++n)
            EXPECT_FALSE(g.roundTrip(Bytes(packet.begin(), packet.begin() + n), out))
                << g.name << " cut to " << n;
        packet.push_back(0);
        EXPECT_FALSE(g.roundTrip(packet, out)) << g.name << " with a trailing byte";
    }
}

}  // namespace
}  // namespace hs::protocol

namespace hs::protocol {
namespace {

// Decodes a packet as the message its type byte names.
bool decodesAsItsType(const Bytes& p) {
    auto as = [&](auto message) { return decode(p.data(), p.size(), message); };
    // A packet without a readable type becomes MessageType 0, which matches no label and so ends
    // in default as false.
    switch (peekType(p.data(), p.size()).value_or(MessageType{})) {
        case MessageType::Hello:
            return as(Hello{});
        case MessageType::JoinLobby:
            return as(JoinLobby{});
        case MessageType::CreateRoom:
            return as(CreateRoom{});
        case MessageType::RoomFailed:
            return as(RoomFailed{});
        case MessageType::Rpc:
            return as(Rpc{});
        case MessageType::State:
            return as(State{});
        default:
            return false;
    }
}

TEST(ProtocolRanges, ValuesOutsideTheirRangesAreRejected) {
    // Spaces separate the fields: type, then each field in order.
    const std::string rpcHead = "12 01000000 01000000 ";
    const std::string stateHead = "14 d1070000 00000000 ";
    const std::string stateTail = " 00000000 00000000 00000000 0000803f 00 00000000";
    struct Case {
        const char* what;
        std::string packet;
    } cases[] = {
        {"unknown message type", "ff"},
        {"app id over 64 bytes", "01 0100 4100" + std::string(130, '6') + "0000 0000 0000"},
        {"a bool that is neither 0 nor 1", "04 02"},
        {"an unknown failure reason", "0d 00 07"},
        {"17 players", "08 0000 11 01 01 0000 0000"},
        {"a property key twice", "08 0000 04 01 01 0200 0100 61 0000 0100 61 0000 0000"},
        {"actor 0", "12 00000000 01000000 00 0100 41 0000"},
        {"view id 0", "12 01000000 00000000 00 0100 41 0000"},
        {"a target past Player", rpcHead + "03 0100 41 0000"},
        {"an empty method name", rpcHead + "00 0000 0000"},
        {"an argument tag 2", rpcHead + "00 0100 41 0100 02 00000000"},
        {"nine arguments", rpcHead + "00 0100 41 0900" + std::string(9 * 10, '0')},
        {"a NaN coordinate", stateHead + "0000c07f 00000000 00000000" + stateTail},
        {"a coordinate past 1e5", stateHead + "00000000 00000048 00000000" + stateTail},
        {"a text longer than the packet", "09 0500 616263"},
    };
    for (const Case& c : cases) EXPECT_FALSE(decodesAsItsType(unhex(c.packet))) << c.what;
    // The same packets with the offending field mended decode, so the cases test the range.
    EXPECT_TRUE(decodesAsItsType(unhex("04 01")));
    EXPECT_TRUE(decodesAsItsType(unhex(rpcHead + "00 0100 41 0100 01 0000")));
    EXPECT_TRUE(decodesAsItsType(unhex(stateHead + "00000000 00c34700 00000000" + stateTail)));
}

// encode() signals a refusal with an empty result, which no valid packet can be, since it has at
// least its type byte. A room name one byte over kMaxRoomNameBytes is refused and one of exactly
// that length passes, which pins the limit from both sides.
TEST(ProtocolRanges, AWriterRefusesToPutOutOfRangeValues) {
    EXPECT_TRUE(encode(Rpc{0, 1, RpcTarget::All, 0, "LoadScene", {}}).empty());
    EXPECT_TRUE(encode(JoinRoom{std::string(kMaxRoomNameBytes + 1, 'r')}).empty());
    EXPECT_TRUE(encode(State{2001, 0, {NAN, 0, 0}, {}, 0, 0}).empty());
    EXPECT_FALSE(encode(JoinRoom{std::string(kMaxRoomNameBytes, 'r')}).empty());
}

}  // namespace
}  // namespace hs::protocol

namespace hs::protocol {
namespace {

ReplayLog::Packet bytes(std::size_t n, std::uint8_t fill) {
    return std::make_shared<const Bytes>(n, fill);
}

TEST(ReplayLog, GivesWhatTheOtherEndMissedOrNothingWhenItIsNoLongerKept) {
    ReplayLog log(3, 1000);
    for (std::uint8_t i = 1; i <= 5; ++i) log.add(bytes(1, i));
    EXPECT_EQ(log.count(), 5u);
    struct Case {
        std::uint32_t had;
        std::optional<std::vector<std::uint8_t>> missed;  // first byte of each
    } cases[] = {
        {5, std::vector<std::uint8_t>{}},  // had it all
        {3, std::vector<std::uint8_t>{4, 5}},
        {2, std::vector<std::uint8_t>{3, 4, 5}},
        {1, std::nullopt},  // packet 2 is no longer kept
        {6, std::nullopt},  // more than was ever sent
    };
    for (const Case& c : cases) {
        auto got = log.since(c.had);
        ASSERT_EQ(got.has_value(), c.missed.has_value()) << c.had;
        if (!got) continue;
        std::vector<std::uint8_t> firsts;
        for (const auto& p : *got) firsts.push_back(p->front());
        EXPECT_EQ(firsts, *c.missed) << c.had;
    }
    // The byte cap holds too, but the last packet is always kept.
    ReplayLog small(100, 10);
    small.add(bytes(6, 1));
    small.add(bytes(6, 2));
    EXPECT_FALSE(small.since(0));
    EXPECT_EQ(small.since(1)->size(), 1u);
    small.add(bytes(50, 3));
    EXPECT_EQ(small.since(2)->size(), 1u);
}

}  // namespace
}  // namespace hs::protocol
