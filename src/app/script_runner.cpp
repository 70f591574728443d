#include "app/script_runner.hpp"

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <vector>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/log.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/label.hpp"
#include "platform/ui/ui_query.hpp"
#include "scenes/scene_catalog.hpp"

namespace hs {

namespace {
using json = nlohmann::json;

// Long enough for any real script, short enough that no sum of steps overflows a frame count.
constexpr long long kMaxFramesPerStep = 1'000'000'000;
constexpr double kMaxWaitSeconds = 1e9;
// The keys game code reads and the joysticks it has.
constexpr std::string_view kKeys[] = {"Escape"};
constexpr std::string_view kJoysticks[] = {"Movement", "CameraMovement"};

template <std::size_t N>
bool oneOf(const std::string& name, const std::string_view (&names)[N]) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

// Joins the names for an error text, as in "Movement, CameraMovement"; the separator is left out
// while the result is still empty.
template <std::size_t N>
std::string listOf(const std::string_view (&names)[N]) {
    std::string out;
    for (std::string_view n : names) out += (out.empty() ? "" : ", ") + std::string(n);
    return out;
}

// Shows the value as one line of JSON cut to 80. The replace handler matters because dump throws
// by default on text that is not valid UTF-8, and this runs while an error is being reported.
std::string quoted(const json& j) {
    return log::excerpt(j.dump(-1, ' ', false, json::error_handler_t::replace), 80);
}

// Each step: its action member and the members that may come with it.
struct StepShape {
    const char* action;
    std::vector<const char*> with;
};
// parseStep accepts just what this table lists. A new kind of step needs a row here, a branch in
// readStep, a type in the Step variant and a branch in apply.
const StepShape kShapes[] = {
    {"wait", {}},  {"frames", {}},     {"press", {}},      {"joystick", {"h", "v"}},
    {"key", {}},   {"type", {"text"}}, {"focus", {}},      {"quit", {}},
    {"scene", {}}, {"decided", {}},    {"until", {"text"}}};

// The steady clock does not jump when the system time is set. Its zero point is arbitrary, so the
// result is good for differences and deadlines, not for dates.
double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A step that waits on other processes (a friend's status) gives up after this much wall time.
constexpr double kWallWaitSeconds = 60;

// The shown object called `name`, or "Parent/Name": the one of that name whose parent has
// the first name.
GameObject* findShown(const std::string& name) {
    // The first slash splits the name: "A/B/C" means an object called "B/C" whose parent is "A".
    const auto slash = name.find('/');
    if (slash == std::string::npos) return find(name);
    const std::string parent = name.substr(0, slash), child = name.substr(slash + 1);
    GameObject* found = nullptr;
    Engine::current().forEachObject([&](GameObject& o) {
        const Transform* up = o.transform().parent();
        // An object without a parent cannot match this form, and inactive ones are passed over, so
        // a hidden copy of a panel does not hide the shown one.
        if (o.activeInHierarchy() && o.name == child && up && up->gameObject().name == parent)
            found = &o;
        return found != nullptr;
    });
    return found;
}

// What a label or an input field shows; nullopt for anything else.
std::optional<std::string> shownText(GameObject* object) {
    // Null is accepted so that the result of findShown can be passed straight in while the object
    // does not exist yet.
    if (!object) return std::nullopt;
    if (auto* label = object->getComponent<Label>()) return label->text;
    if (auto* field = object->getComponent<InputField>()) return field->shownText();
    return std::nullopt;
}

// Checks the values of one step and builds it. `action` must be a member of `j`: a const json must
// not be indexed with a missing key, and parseStep has made sure of that before the call.
std::optional<ScriptRunner::Step> readStep(const json& j, const std::string& action,
                                           std::string& error) {
    using S = ScriptRunner;
    const json& value = j[action];
    // Sets the error and yields nullopt, so that a branch can report and leave in one return
    // statement.
    auto bad = [&](const std::string& expected) {
        error = "\"" + action + "\" " + expected + ", not " + quoted(value);
        return std::nullopt;
    };
    if (action == "wait") {
        // Zero is allowed: its target time is already reached, so the next step follows in the
        // same call of beforeFrame.
        if (!value.is_number() || !(value.get<double>() >= 0) ||
            !(value.get<double>() <= kMaxWaitSeconds))
            return bad(fmt::format("needs seconds from 0 to {:g}", kMaxWaitSeconds));
        return S::Wait{value.get<double>()};
    }
    if (action == "frames") {
        // The library keeps non-negative integers as unsigned, and one beyond the signed range
        // would not keep its value when read as long long, so the unsigned reading is compared
        // too. A number such as 10.0 is a float to the library and is refused.
        if (!value.is_number_integer() || value.get<long long>() < 0 ||
            (value.is_number_unsigned() && value.get<unsigned long long>() > kMaxFramesPerStep) ||
            value.get<long long>() > kMaxFramesPerStep)
            return bad(fmt::format("needs a whole number from 0 to {}", kMaxFramesPerStep));
        return S::Frames{value.get<long long>()};
    }
    if (action == "press") {
        if (!value.is_string() || value.get<std::string>().empty())
            return bad("needs a handler name");
        return S::Press{value.get<std::string>()};
    }
    if (action == "joystick") {
        if (!value.is_string() || !oneOf(value.get<std::string>(), kJoysticks))
            return bad("needs one of " + listOf(kJoysticks));
        // Both axes are required, even when one is 0. The loop also proves that "h" and "v" exist,
        // which the const indexing after it relies on.
        for (const char* axis : {"h", "v"}) {
            const auto it = j.find(axis);
            if (it == j.end() || !it->is_number() || !(it->get<double>() >= -1) ||
                !(it->get<double>() <= 1)) {
                error = fmt::format("a joystick step needs \"{}\" from -1 to 1{}", axis,
                                    it == j.end() ? "" : ", not " + quoted(*it));
                return std::nullopt;
            }
        }
        return S::Joystick{value.get<std::string>(), j["h"].get<float>(), j["v"].get<float>()};
    }
    if (action == "key") {
        if (!value.is_string() || !oneOf(value.get<std::string>(), kKeys))
            return bad("needs one of the keys the game reads: " + listOf(kKeys));
        return S::Key{value.get<std::string>()};
    }
    if (action == "type") {
        if (!value.is_string()) return bad("needs an input field's name");
        if (!j.contains("text") || !j["text"].is_string()) {
            error = "a type step needs a \"text\" string";
            return std::nullopt;
        }
        return S::Type{value.get<std::string>(), j["text"].get<std::string>()};
    }
    if (action == "focus") {
        if (!value.is_boolean()) return bad("needs true or false");
        return S::Focus{value.get<bool>()};
    }
    if (action == "scene") {
        if (!value.is_string() || !isSceneName(value.get<std::string>()))
            return bad("needs a scene of the game: Menu, Scene01 or Scene02");
        return S::SceneActive{value.get<std::string>()};
    }
    if (action == "until") {
        if (!value.is_string() || value.get<std::string>().empty())
            return bad("needs a label's name");
        if (!j.contains("text") || !j["text"].is_string()) {
            error = "an until step needs a \"text\" string";
            return std::nullopt;
        }
        return S::Until{value.get<std::string>(), j["text"].get<std::string>()};
    }
    // What is left is quit and decided, which carry no data. The value must be the boolean true:
    // false and 1 are both refused.
    if (value != true) return bad("needs true");
    if (action == "quit") return S::Quit{};
    return S::Decided{};
}
}  // namespace

std::optional<ScriptRunner::Step> ScriptRunner::parseStep(const std::string& line,
                                                          std::string& error) {
    // With exceptions turned off, broken JSON comes back as a discarded value. An array or a bare
    // number parses but is no step either.
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    const StepShape* shape = nullptr;
    // The whole table is gone through even after a match, so that {"wait": 1, "quit": true} is
    // refused instead of losing one of its two steps.
    for (const StepShape& s : kShapes) {
        if (!j.contains(s.action)) continue;
        if (shape) {
            error = fmt::format("two steps in one line (\"{}\" and \"{}\"): {}", shape->action,
                                s.action, quoted(j));
            return std::nullopt;
        }
        shape = &s;
    }
    if (!shape) {
        error = "unknown step " + quoted(j) +
                " (expected wait, frames, press, joystick with h and v, key, type with text, "
                "focus, quit, scene, decided or until with text)";
        return std::nullopt;
    }
    // Extra members are errors, which catches slips: in {"wait": 1, "h": 0} the "h" belongs to a
    // joystick step and stops the load.
    for (const auto& item : j.items()) {
        const std::string& member = item.key();
        if (member == shape->action ||
            std::find_if(shape->with.begin(), shape->with.end(),
                         [&](const char* w) { return member == w; }) != shape->with.end())
            continue;
        error = fmt::format("\"{}\" does not belong in a {} step: {}", log::excerpt(member, 40),
                            shape->action, quoted(j));
        return std::nullopt;
    }
    return readStep(j, shape->action, error);
}

std::optional<ScriptRunner> ScriptRunner::load(const std::filesystem::path& file,
                                               std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = file.string() + ": cannot be read";
        return std::nullopt;
    }
    ScriptRunner runner;
    std::string line;
    // Blank lines are skipped but still counted, so the number in an error matches the line in an
    // editor. A lone carriage return counts as blank too.
    for (int number = 1; std::getline(in, line); ++number) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        std::string why;
        auto step = parseStep(line, why);
        if (!step) {
            error = file.string() + " line " + std::to_string(number) + ": " + why;
            return std::nullopt;
        }
        runner.steps_.push_back(std::move(*step));
    }
    // A file without steps is valid; such a runner reports Finished on its first call.
    return runner;
}

ScriptRunner::Status ScriptRunner::beforeFrame(Engine& engine, bool matchDecided) {
    const TimeState& time = engine.time();
    while (true) {
        if (waitUntil_ >= 0 && time.unscaledTime + 1e-9 < waitUntil_) return Status::Running;
        if (framesUntil_ >= 0 && time.frameCount < framesUntil_) return Status::Running;
        if (!sceneUntil_.empty() && engine.activeScene().name() != sceneUntil_) {
            if (time.unscaledTime < sceneDeadline_) return Status::Running;
            error_ = "script: scene " + sceneUntil_ + " did not become active within 60 s";
            return Status::Failed;
        }
        if (pressUntil_) {
            PressOutcome outcome = pressHandler(*pressUntil_);
            if (!outcome.pressed) {
                if (outcome.blocked && time.unscaledTime < pressDeadline_) return Status::Running;
                error_ = "script: " + log::excerpt(outcome.error, 300) +
                         (outcome.blocked ? " (still after 60 s)" : "");
                return Status::Failed;
            }
            pressUntil_.reset();
        }
        if (textUntil_) {
            const auto text = shownText(findShown(textUntil_->widget));
            if (text != textUntil_->text) {
                if (wallSeconds() < textDeadline_) return Status::Running;
                error_ = "script: " + log::excerpt(textUntil_->widget, 80) + " did not read \"" +
                         log::excerpt(textUntil_->text, 80) + "\" within 60 s (" +
                         (text ? "it reads \"" + log::excerpt(*text, 80) + "\""
                               : std::string("no such label is shown")) +
                         ")";
                return Status::Failed;
            }
            log::info("script: " + textUntil_->widget + " reads \"" + textUntil_->text + "\"");
            textUntil_.reset();
        }
        // Only --seconds or --frames bound this wait: a match may run for minutes. A match
        // that ends without an outcome (the room gone, back to the menu) would never end it.
        if (untilDecided_ && !matchDecided) {
            if (engine.activeScene().name() == decidedScene_) return Status::Running;
            error_ = "script: the match in " + decidedScene_ + " ended without an outcome";
            return Status::Failed;
        }
        sceneUntil_.clear();
        untilDecided_ = false;
        waitUntil_ = framesUntil_ = -1;
        if (next_ >= steps_.size()) return Status::Finished;
        if (!apply(steps_[next_++], engine)) return Status::Failed;
    }
}

bool ScriptRunner::apply(const Step& step, Engine& engine) {
    const TimeState& time = engine.time();
    if (auto* w = std::get_if<Wait>(&step)) {
        waitUntil_ = time.unscaledTime + w->seconds;
    } else if (auto* f = std::get_if<Frames>(&step)) {
        framesUntil_ = time.frameCount + f->count;
    } else if (auto* p = std::get_if<Press>(&step)) {
        // Pressed at once when it can be; a button hidden or covered for now (a panel still
        // opening, the start-up ad) is waited for, so a script needs no guess of how long.
        pressUntil_ = p->handler;
        pressDeadline_ = time.unscaledTime + 60;
    } else if (auto* j = std::get_if<Joystick>(&step)) {
        Input::setJoystick(j->name, j->h, j->v);
    } else if (auto* k = std::get_if<Key>(&step)) {
        Input::tapKey(k->name);
    } else if (auto* t = std::get_if<Type>(&step)) {
        GameObject* object = find(t->field);
        InputField* field = object ? object->getComponent<InputField>() : nullptr;
        if (!field) {
            error_ = "script: no input field named " + log::excerpt(t->field, 80) + " is shown";
            return false;
        }
        field->setText(t->text);
    } else if (auto* fo = std::get_if<Focus>(&step)) {
        engine.setFocus(fo->focused);
    } else if (auto* sc = std::get_if<SceneActive>(&step)) {
        sceneUntil_ = sc->name;
        sceneDeadline_ = time.unscaledTime + 60;
    } else if (auto* u = std::get_if<Until>(&step)) {
        textUntil_ = *u;
        textDeadline_ = wallSeconds() + kWallWaitSeconds;
    } else if (std::holds_alternative<Decided>(step)) {
        untilDecided_ = true;
        decidedScene_ = engine.activeScene().name();
    } else if (std::holds_alternative<Quit>(step)) {
        engine.quit();
    }
    return true;
}

}  // namespace hs
