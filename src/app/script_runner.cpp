#include "app/script_runner.hpp"

#include <nlohmann/json.hpp>

#include <chrono>
#include <fstream>

#include "platform/engine.hpp"
#include "platform/input.hpp"
#include "platform/ui/input_field.hpp"
#include "platform/ui/ui_query.hpp"

namespace hs {

namespace {
using json = nlohmann::json;

bool isNumber(const json& j, const char* key) {
    return j.contains(key) && j[key].is_number();
}
bool isString(const json& j, const char* key) {
    return j.contains(key) && j[key].is_string();
}

double wallSeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

std::optional<ScriptRunner::Step> ScriptRunner::parseStep(const std::string& line,
                                                          std::string& error) {
    json j = json::parse(line, nullptr, false);
    if (j.is_discarded() || !j.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    if (isNumber(j, "wait") && j["wait"].get<double>() >= 0) return Wait{j["wait"].get<double>()};
    if (j.contains("frames") && j["frames"].is_number_integer() &&
        j["frames"].get<long long>() >= 0)
        return Frames{j["frames"].get<long long>()};
    if (isString(j, "press")) return Press{j["press"].get<std::string>()};
    if (isString(j, "joystick") && isNumber(j, "h") && isNumber(j, "v"))
        return Joystick{j["joystick"].get<std::string>(), j["h"].get<float>(), j["v"].get<float>()};
    if (isString(j, "key")) return Key{j["key"].get<std::string>()};
    if (isString(j, "type") && isString(j, "text"))
        return Type{j["type"].get<std::string>(), j["text"].get<std::string>()};
    if (j.contains("focus") && j["focus"].is_boolean()) return Focus{j["focus"].get<bool>()};
    if (j.contains("quit") && j["quit"] == true) return Quit{};
    if (isString(j, "scene")) return SceneActive{j["scene"].get<std::string>()};
    if (j.contains("decided") && j["decided"] == true) return Decided{};
    error = "unknown step " + j.dump() +
            " (expected wait, frames, press, joystick with h and v, key, type with text, focus, "
            "quit, scene or decided)";
    return std::nullopt;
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
    return runner;
}

ScriptRunner::Status ScriptRunner::beforeFrame(Engine& engine, bool matchDecided) {
    const TimeState& time = engine.time();
    while (true) {
        if (waitUntil_ >= 0 && time.unscaledTime + 1e-9 < waitUntil_) return Status::Running;
        if (framesUntil_ >= 0 && time.frameCount < framesUntil_) return Status::Running;
        if (!sceneUntil_.empty() && engine.activeScene().name() != sceneUntil_) {
            if (wallSeconds() < sceneDeadline_) return Status::Running;
            error_ = "script: scene " + sceneUntil_ + " did not become active within 60 s";
            return Status::Failed;
        }
        // Only --seconds or --frames bound this wait: a match may run for minutes.
        if (untilDecided_ && !matchDecided) return Status::Running;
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
        PressOutcome outcome = pressHandler(p->handler);
        if (!outcome.pressed) {
            error_ = "script: " + outcome.error;
            return false;
        }
    } else if (auto* j = std::get_if<Joystick>(&step)) {
        Input::setJoystick(j->name, j->h, j->v);
    } else if (auto* k = std::get_if<Key>(&step)) {
        Input::tapKey(k->name);
    } else if (auto* t = std::get_if<Type>(&step)) {
        GameObject* object = find(t->field);
        InputField* field = object ? object->getComponent<InputField>() : nullptr;
        if (!field) {
            error_ = "script: no input field named " + t->field + " is shown";
            return false;
        }
        field->setText(t->text);
    } else if (auto* fo = std::get_if<Focus>(&step)) {
        engine.setFocus(fo->focused);
    } else if (auto* sc = std::get_if<SceneActive>(&step)) {
        sceneUntil_ = sc->name;
        sceneDeadline_ = wallSeconds() + 60;
    } else if (std::holds_alternative<Decided>(step)) {
        untilDecided_ = true;
    } else if (std::holds_alternative<Quit>(step)) {
        engine.quit();
    }
    return true;
}

}  // namespace hs
