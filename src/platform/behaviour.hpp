#pragma once
// Behaviour: a component whose steps the engine calls.
//
// Order the engine guarantees: every object of a newly loaded scene is built and awoken
// (awake, then onEnable) before any of them starts; start runs once, before the
// behaviour's first fixedUpdate or update; objects created at run time are awoken at once
// and start before their first frame. Destroy takes effect at the end of the frame.
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/object.hpp"
#include "platform/sequence.hpp"

namespace hs {

using SequenceId = int;

// The references a behaviour cannot do its work without, as its requiredReferences() lists
// them. The engine asks once the scene (or a template's copy) is built and logs every empty
// one, so a mis-wired scene is reported when it starts instead of being skipped quietly by a
// null check deep in a step.
class RequiredReferences {
public:
    template <class T>
    RequiredReferences& operator()(const char* name, const T& reference) {
        if (!present(reference)) missing_.emplace_back(name);
        return *this;
    }
    const std::vector<std::string>& missing() const { return missing_; }

private:
    template <class T>
    static bool present(T* p) {
        return p != nullptr;
    }
    template <class T>
    static bool present(const Ref<T>& r) {
        return static_cast<bool>(r);
    }
    template <class T>
    static bool present(const std::vector<T>& v) {
        return !v.empty();
    }
    static bool present(const std::string& s) { return !s.empty(); }
    static bool present(bool given) { return given; }

    std::vector<std::string> missing_;
};

class Behaviour : public Component {
public:
    virtual void start() {}
    virtual void update() {}
    virtual void fixedUpdate() {}
    virtual void lateUpdate() {}
    // Trigger contacts; delivered even while the behaviour is switched off. A behaviour that
    // overrides one of them listens for trigger contacts, with every object or only with
    // objects of the tags triggerTags() names. The physics world forms only the pairs that a
    // behaviour on one side listens for, so scenery nobody reacts to costs nothing.
    virtual void onTriggerEnter(GameObject& /*other*/) {}
    virtual void onTriggerStay(GameObject& /*other*/) {}
    virtual void onTriggerExit(GameObject& /*other*/) {}
    // The tags of the objects this behaviour's trigger reactions are about; empty: any object.
    // Reactions may still hear of others when the other side listens for this object.
    virtual std::vector<std::string> triggerTags() const { return {}; }
    virtual void onApplicationFocus(bool /*focused*/) {}
    virtual void onApplicationPause(bool /*paused*/) {}
    virtual void onApplicationQuit() {}

    bool started() const { return started_; }

    // Lists what the scene builder must hand this behaviour; see RequiredReferences.
    virtual void requiredReferences(RequiredReferences& /*required*/) const {}

    // Runs the sequence until its first wait, then once per frame. Logs and does nothing
    // when the object is switched off (a switched-off object runs no sequences).
    SequenceId startSequence(Sequence sequence);
    void stopSequence(SequenceId id);
    void stopAllSequences();

    // Public, parameterless handlers by name: buttons and automation call them, and
    // invoke() runs them later.
    template <class T>
    void handler(std::string name, void (T::*method)()) {
        handlers_[std::move(name)] = [this, method] { (static_cast<T*>(this)->*method)(); };
    }
    void handler(std::string name, std::function<void()> fn) { handlers_[std::move(name)] = fn; }
    bool hasHandler(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }
    // Calls a handler; logs an error and returns false when there is none of that name.
    bool callHandler(std::string_view name);
    const std::map<std::string, std::function<void()>, std::less<>>& handlers() const {
        return handlers_;
    }

    // Calls the named handler after `seconds` of game time.
    void invoke(std::string name, float seconds);
    void cancelInvoke(std::string_view name);
    bool isInvoking(std::string_view name) const;

private:
    friend class Scene;
    friend class Engine;
    Sequence invokeLater(std::string name, float seconds);

    bool started_ = false;
    bool startQueued_ = false;
    std::map<std::string, std::function<void()>, std::less<>> handlers_;
    std::multimap<std::string, SequenceId, std::less<>> invokes_;
};

}  // namespace hs
