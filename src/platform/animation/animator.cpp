/*
 * The setters and readers reach a parameter through lookup, which demands that both the name and
 * the kind match. Defining a name creates its entry or replaces an earlier one of either kind.
 * Triggers are raised by setTrigger and taken down by resetTrigger or consumeTrigger.
 */
#include "platform/animation/animator.hpp"

#include "platform/engine.hpp"
#include "platform/log.hpp"

namespace hs {

namespace {
// Without an engine the clock reads 0, so parameters can be set before one runs.
double now() {
    return Engine::exists() ? Engine::current().time().time : 0;
}
const char* kindName(Animator::Kind k) {
    return k == Animator::Kind::Bool ? "bool" : "trigger";
}
}  // namespace

void Animator::defineBool(std::string name, bool initial) {
    parameters_[std::move(name)] = Parameter{Kind::Bool, initial, 0};
}

void Animator::defineTrigger(std::string name) {
    parameters_[std::move(name)] = Parameter{Kind::Trigger, false, 0};
}

const Animator::Parameter* Animator::lookup(std::string_view name, Kind kind) const {
    auto it = parameters_.find(name);
    // A bool asked for as a trigger counts as missing: it is logged and yields null like an
    // unknown name.
    if (it != parameters_.end() && it->second.kind == kind) return &it->second;
    std::string object = gameObject().name;
    log::errorOnce("animator:" + object + ":" + std::string(name),
                   "Animator of " + object + " has no " + kindName(kind) + " parameter \"" +
                       std::string(name) + "\"");
    return nullptr;
}

Animator::Parameter* Animator::lookup(std::string_view name, Kind kind) {
    return const_cast<Parameter*>(std::as_const(*this).lookup(name, kind));
}

void Animator::setBool(std::string_view name, bool value) {
    // Writing the value it already has leaves setAt alone, so repeating a call every frame does
    // not restart the blend.
    if (Parameter* p = lookup(name, Kind::Bool); p && p->value != value) {
        p->value = value;
        p->setAt = now();
    }
}

bool Animator::getBool(std::string_view name) const {
    const Parameter* p = lookup(name, Kind::Bool);
    return p && p->value;
}

void Animator::setTrigger(std::string_view name) {
    if (Parameter* p = lookup(name, Kind::Trigger)) {
        p->value = true;
        // Raising a trigger that is already set renews its time, unlike setBool.
        p->setAt = now();
    }
}

void Animator::resetTrigger(std::string_view name) {
    if (Parameter* p = lookup(name, Kind::Trigger)) p->value = false;
}

bool Animator::consumeTrigger(std::string_view name) {
    Parameter* p = lookup(name, Kind::Trigger);
    if (!p || !p->value) return false;
    p->value = false;
    return true;
}

}  // namespace hs
