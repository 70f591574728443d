#pragma once
// Components by concrete type, so that finding objects by type visits only the components
// that can match instead of every object of the scene.
//
// Each concrete component type gets a small id the first time one is added. A scene keeps,
// per id, its components in the order a walk of its objects and their components meets them.
// A query for T learns once which ids are a T (by testing one live instance of each) and then
// reads only those lists.
#include <cstdint>
#include <typeinfo>
#include <vector>

namespace hs {

class Component;

namespace component_index {
// The id of a concrete type (typeid of the most derived object).
int idOf(const std::type_info& type);
int typeCount();
}  // namespace component_index

class ComponentIndex {
public:
    void add(Component& component);
    void remove(Component& component);
    // Takes every component whose object is being removed (torn down) out of the lists.
    void removeTornDown();
    void markTornDown(const Component& component);
    // Moves a component here from another scene's index (its object renumbered first).
    void adopt(Component& component, ComponentIndex& from);

    const std::vector<Component*>& ofType(int typeId) const {
        static const std::vector<Component*> none;
        return typeId < static_cast<int>(lists_.size()) ? lists_[typeId] : none;
    }

private:
    std::vector<std::vector<Component*>> lists_;
    std::vector<int> tornDownTypes_;
};

// Which type ids are a T: learned from live instances, kept for the process.
class TypeMatch {
public:
    // `sample(id)` returns a live component of that id, or null when there is none now.
    template <class T, class Sample>
    const std::vector<int>& refresh(Sample&& sample) {
        for (const int known = component_index::typeCount(); seen_ < known; ++seen_)
            untested_.push_back(seen_);
        for (std::size_t i = 0; i < untested_.size();) {
            const Component* instance = sample(untested_[i]);
            if (!instance) {
                ++i;
                continue;
            }
            if (dynamic_cast<const T*>(instance)) matching_.push_back(untested_[i]);
            untested_[i] = untested_.back();
            untested_.pop_back();
        }
        return matching_;
    }

private:
    std::vector<int> matching_;
    std::vector<int> untested_;  // no live instance yet to test
    int seen_ = 0;
};

}  // namespace hs
