#include "app/replay_file.hpp"

#include <fmt/format.h>
#include <zlib.h>
#include <nlohmann/json.hpp>

#include <bit>
#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

namespace hs {
namespace {

constexpr std::string_view kMagic = "hsreplay 1\n";
// A two-minute match is a few KB; anything that inflates past this is not one of ours.
constexpr std::size_t kMaxBodyBytes = 64u << 20;

struct Damaged : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Clock values are kept bit for bit: a replay must start on exactly the recorded time.
std::string bits(double v) {
    return fmt::format("{:x}", std::bit_cast<std::uint64_t>(v));
}
std::string bits(float v) {
    return fmt::format("{:x}", std::bit_cast<std::uint32_t>(v));
}

template <class T>
T number(std::string_view text, int base = 10) {
    T out{};
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
    if (ec != std::errc{} || end != text.data() + text.size())
        throw Damaged(fmt::format("\"{}\" is not a number", text));
    return out;
}
double doubleBits(const nlohmann::json& j) {
    return std::bit_cast<double>(number<std::uint64_t>(j.get<std::string>(), 16));
}
float floatBits(std::string_view text) {
    return std::bit_cast<float>(number<std::uint32_t>(text, 16));
}

// Saved strings may hold any bytes, and JSON text only UTF-8: they are kept as hex.
std::string hex(std::string_view bytes) {
    std::string out;
    for (unsigned char c : bytes) out += fmt::format("{:02x}", c);
    return out;
}
std::string unhex(const std::string& text) {
    if (text.size() % 2) throw Damaged("a saved text has an odd number of digits");
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2)
        out += static_cast<char>(number<unsigned>(std::string_view(text).substr(i, 2), 16));
    return out;
}

nlohmann::json timeJson(const TimeState& t) {
    return {{"time", bits(t.time)},
            {"unscaled", bits(t.unscaledTime)},
            {"fixed", bits(t.fixedTime)},
            {"accumulator", bits(t.accumulator)},
            {"delta", bits(static_cast<double>(t.deltaTime))},
            {"unscaled_delta", bits(static_cast<double>(t.unscaledDeltaTime))},
            {"scale", bits(static_cast<double>(t.timeScale))},
            {"fixed_delta", bits(static_cast<double>(t.fixedDeltaTime))},
            {"max_delta", bits(static_cast<double>(t.maximumDeltaTime))},
            {"frame", t.frameCount}};
}
TimeState timeFrom(const nlohmann::json& j) {
    TimeState t;
    t.time = doubleBits(j.at("time"));
    t.unscaledTime = doubleBits(j.at("unscaled"));
    t.fixedTime = doubleBits(j.at("fixed"));
    t.accumulator = doubleBits(j.at("accumulator"));
    t.deltaTime = static_cast<float>(doubleBits(j.at("delta")));
    t.unscaledDeltaTime = static_cast<float>(doubleBits(j.at("unscaled_delta")));
    t.timeScale = static_cast<float>(doubleBits(j.at("scale")));
    t.fixedDeltaTime = static_cast<float>(doubleBits(j.at("fixed_delta")));
    t.maximumDeltaTime = static_cast<float>(doubleBits(j.at("max_delta")));
    t.frameCount = j.at("frame").get<long long>();
    return t;
}

constexpr std::string_view kKinds = "ktusp";  // key, tap, button (up/down), stick, press

// Each line keeps how far the frame, and a stick, moved since the line before: a match's
// input then repeats itself and packs small.
struct Deltas {
    long long frame = 0;
    std::map<std::string, std::pair<int, int>, std::less<>> sticks;

    long long frameStep(long long to) { return to - std::exchange(frame, to); }
    long long frameAfter(long long step) {
        if (step < 0) throw Damaged("its frames run backwards");
        return frame += step;
    }
};

std::string eventLine(const ReplayFile::Entry& e, Deltas& deltas) {
    const char kind = kKinds[static_cast<std::size_t>(e.event.kind)];
    std::string line = fmt::format("{} {} {} {}", e.inFrame ? 'i' : 'b', deltas.frameStep(e.frame),
                                   kind, e.event.name);
    switch (e.event.kind) {
        case InputEvent::Kind::Key:
        case InputEvent::Kind::Button:
            line += e.event.held ? " 1" : " 0";
            break;
        case InputEvent::Kind::Stick: {
            auto& [h, v] = deltas.sticks[e.event.name];
            line += fmt::format(" {} {}", e.event.h - h, e.event.v - v);
            h = e.event.h;
            v = e.event.v;
            break;
        }
        default:
            break;
    }
    return line;
}

ReplayFile::Entry parseEvent(const std::vector<std::string_view>& w, Deltas& deltas) {
    if (w.size() < 4 || w[2].size() != 1 || kKinds.find(w[2][0]) == kKinds.npos)
        throw Damaged("an input line is malformed");
    ReplayFile::Entry e;
    e.inFrame = w[0] == "i";
    e.frame = deltas.frameAfter(number<long long>(w[1]));
    e.event.kind = static_cast<InputEvent::Kind>(kKinds.find(w[2][0]));
    e.event.name = std::string(w[3]);
    const std::size_t args =
        e.event.kind == InputEvent::Kind::Stick                                             ? 2
        : e.event.kind == InputEvent::Kind::Key || e.event.kind == InputEvent::Kind::Button ? 1
                                                                                            : 0;
    if (w.size() != 4 + args) throw Damaged("an input line has the wrong number of fields");
    if (e.event.kind == InputEvent::Kind::Stick) {
        auto& [h, v] = deltas.sticks[e.event.name];
        e.event.h = h += number<int>(w[4]);
        e.event.v = v += number<int>(w[5]);
    } else if (args == 1) {
        e.event.held = number<int>(w[4]) != 0;
    } else {
        e.event.held = e.event.kind == InputEvent::Kind::TapKey;
    }
    return e;
}

std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t j = line.find(' ', i);
        if (j == line.npos) j = line.size();
        if (j > i) out.push_back(line.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

std::string deflated(const std::string& body) {
    uLongf size = compressBound(body.size());
    std::string out(size, '\0');
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(body.data()), body.size(),
                  Z_BEST_COMPRESSION) != Z_OK)
        throw std::runtime_error("compression failed");
    out.resize(size);
    return out;
}

std::string inflated(std::string_view data) {
    z_stream z{};
    if (inflateInit(&z) != Z_OK) throw Damaged("its data cannot be unpacked");
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    std::string out;
    char buffer[16384];
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(buffer);
        z.avail_out = sizeof buffer;
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - z.avail_out);
        if (out.size() > kMaxBodyBytes) rc = Z_MEM_ERROR;
        if (rc == Z_BUF_ERROR && z.avail_in == 0) break;  // the data stops early
    }
    inflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw Damaged(rc == Z_OK || rc == Z_BUF_ERROR ? "it is cut short" : "its data is corrupt");
    return out;
}

nlohmann::json savedJson(const ReplayFile& r) {
    nlohmann::json saved = nlohmann::json::object();
    for (const auto& [key, value] : r.saved) {
        if (auto* i = std::get_if<int>(&value))
            saved[hex(key)] = *i;
        else
            saved[hex(key)] = hex(std::get<std::string>(value));
    }
    return saved;
}

nlohmann::json heldJson(const HeldInput& held) {
    nlohmann::json sticks = nlohmann::json::array();
    for (const auto& s : held.sticks) sticks.push_back({s.name, s.h, s.v});
    return {{"keys", held.keys}, {"buttons", held.buttons}, {"sticks", sticks}};
}

void readHeader(ReplayFile& r, const nlohmann::json& h) {
    r.scene = h.at("scene").get<int>();
    r.role = h.at("role").get<std::string>();
    r.date = h.at("date").get<std::string>();
    r.outcome = h.at("outcome").get<std::string>();
    r.seed = number<std::uint64_t>(h.at("seed").get<std::string>(), 16);
    r.start = timeFrom(h.at("time"));
    for (const auto& [key, value] : h.at("saved").items()) {
        if (value.is_number_integer())
            r.saved[unhex(key)] = value.get<int>();
        else
            r.saved[unhex(key)] = unhex(value.get<std::string>());
    }
    const auto& held = h.at("held");
    r.held.keys = held.at("keys").get<std::vector<std::string>>();
    r.held.buttons = held.at("buttons").get<std::vector<std::string>>();
    for (const auto& s : held.at("sticks"))
        r.held.sticks.push_back(
            {s.at(0).get<std::string>(), s.at(1).get<int>(), s.at(2).get<int>()});
}

}  // namespace

bool ReplayFile::write(const std::filesystem::path& file, std::string& error) const {
    nlohmann::json header = {{"version", version},
                             {"scene", scene},
                             {"role", role},
                             {"date", date},
                             {"outcome", outcome},
                             {"seed", fmt::format("{:x}", seed)},
                             {"time", timeJson(start)},
                             {"saved", savedJson(*this)},
                             {"held", heldJson(held)}};
    std::string body = header.dump() + "\n";
    Deltas deltas;
    std::size_t nextTime = 0;
    auto timesUpTo = [&](long long frame) {
        for (; nextTime < frameTimes.size() && frameTimes[nextTime].frame <= frame; ++nextTime)
            body += fmt::format("d {} {}\n", deltas.frameStep(frameTimes[nextTime].frame),
                                bits(frameTimes[nextTime].seconds));
    };
    for (const Entry& e : entries) {
        timesUpTo(e.frame);
        body += eventLine(e, deltas) + "\n";
    }
    timesUpTo(endFrame);
    body += fmt::format("e {}\n", deltas.frameStep(endFrame));

    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    const auto temporary = file.string() + ".part";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << kMagic << deflated(body);
        out.flush();
        if (!out) {
            error = fmt::format("cannot write {}", temporary);
            std::filesystem::remove(temporary, ec);
            return false;
        }
    }
    std::filesystem::rename(temporary, file, ec);
    if (ec) {
        error = fmt::format("cannot write {} ({})", file.string(), ec.message());
        std::filesystem::remove(temporary, ec);
        return false;
    }
    return true;
}

std::optional<ReplayFile> ReplayFile::read(const std::filesystem::path& file,
                                           const std::string& gameVersion, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error =
            fmt::format("replay {} cannot be read (no such file, or no permission)", file.string());
        return std::nullopt;
    }
    std::stringstream raw;
    raw << in.rdbuf();
    const std::string data = raw.str();
    if (data.compare(0, kMagic.size(), kMagic) != 0) {
        error = fmt::format("{} is not a replay of this game", file.string());
        return std::nullopt;
    }
    ReplayFile r;
    try {
        const std::string body = inflated(std::string_view(data).substr(kMagic.size()));
        std::size_t lineEnd = body.find('\n');
        if (lineEnd == body.npos) throw Damaged("it has no header");
        const auto header = nlohmann::json::parse(body.substr(0, lineEnd));
        r.version = header.at("version").get<std::string>();
        if (r.version != gameVersion) {
            error = fmt::format(
                "replay {} was recorded by version {} of the game, and this is version {}: "
                "it would not play the same match, so it is not played",
                file.string(), r.version, gameVersion);
            return std::nullopt;
        }
        readHeader(r, header);
        bool ended = false;
        Deltas deltas;
        for (std::size_t at = lineEnd + 1; at < body.size();) {
            std::size_t end = body.find('\n', at);
            if (end == body.npos) throw Damaged("its last line is cut short");
            const auto w = words(std::string_view(body).substr(at, end - at));
            at = end + 1;
            if (ended) throw Damaged("it goes on after its end");
            if (w.empty()) throw Damaged("it holds an empty line");
            if (w[0] == "e" && w.size() == 2) {
                r.endFrame = deltas.frameAfter(number<long long>(w[1]));
                ended = true;
            } else if (w[0] == "d" && w.size() == 3) {
                r.frameTimes.push_back(
                    {deltas.frameAfter(number<long long>(w[1])), floatBits(w[2])});
            } else if (w[0] == "b" || w[0] == "i") {
                r.entries.push_back(parseEvent(w, deltas));
            } else {
                throw Damaged("it holds a line of an unknown kind");
            }
        }
        if (!ended) throw Damaged("it has no end");
    } catch (const std::exception& e) {  // Damaged, and the JSON reader's own
        error = fmt::format("replay {} is damaged: {}", file.string(), e.what());
        return std::nullopt;
    }
    return r;
}

}  // namespace hs
