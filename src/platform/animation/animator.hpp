#pragma once
// Animation controller: named boolean and trigger parameters that game code sets and the
// drawing backend reads to pose a character. Parameters are defined by the template;
// using an undefined name is logged once per controller and name, never a crash.
#include <map>
#include <string>
#include <string_view>

#include "platform/object.hpp"

namespace hs {

class Animator : public Component {
public:
    enum class Kind { Bool, Trigger };
    struct Parameter {
        Kind kind;
        bool value = false;
        double setAt = 0;  // game time of the last change, so poses can blend in
    };

    void defineBool(std::string name, bool initial = false);
    void defineTrigger(std::string name);

    void setBool(std::string_view name, bool value);
    bool getBool(std::string_view name) const;
    // A trigger stays set until the drawing backend (or a test) consumes it.
    void setTrigger(std::string_view name);
    void resetTrigger(std::string_view name);
    bool consumeTrigger(std::string_view name);

    bool has(std::string_view name) const { return parameters_.count(name) > 0; }
    const std::map<std::string, Parameter, std::less<>>& parameters() const { return parameters_; }

private:
    Parameter* lookup(std::string_view name, Kind kind);
    const Parameter* lookup(std::string_view name, Kind kind) const;

    std::map<std::string, Parameter, std::less<>> parameters_;
};

}  // namespace hs
