/*
 * Keeps one list of components per concrete type, sorted by walkedBefore. Ids count up from 0 in a
 * process-wide table, so they index lists_ directly. Removal in bulk takes two steps: markTornDown
 * notes the types affected, then removeTornDown sweeps each of those lists once.
 */
#include "platform/component_index.hpp"

#include <algorithm>
#include <typeindex>
#include <unordered_map>

#include "platform/object.hpp"

namespace hs {

namespace {
std::unordered_map<std::type_index, int>& typeIds() {
    // Built on first use, so a call during static initialization finds it ready.
    static std::unordered_map<std::type_index, int> ids;
    return ids;
}

bool walkedBefore(const Component* a, const Component* b) {
    return a->walkedBefore(*b);
}

// In walk order; nearly always at the end (a new component on a new object).
void insertInOrder(std::vector<Component*>& list, Component& component) {
    if (list.empty() || walkedBefore(list.back(), &component))
        list.push_back(&component);
    else
        list.insert(std::upper_bound(list.begin(), list.end(), &component, walkedBefore),
                    &component);
}
}  // namespace

int component_index::idOf(const std::type_info& type) {
    // The size before the insertion is the next free id: with three types known a new one gets 3,
    // while a known type keeps its own.
    auto [it, added] = typeIds().try_emplace(type, static_cast<int>(typeIds().size()));
    return it->second;
}

int component_index::typeCount() {
    return static_cast<int>(typeIds().size());
}

void ComponentIndex::add(Component& component) {
    const int id = component.typeId();
    // Ids are shared by all indexes, so the first one seen here may be 5, which makes six lists.
    if (id >= static_cast<int>(lists_.size())) lists_.resize(id + 1);
    insertInOrder(lists_[id], component);
}

void ComponentIndex::remove(Component& component) {
    auto& list = lists_[component.typeId()];
    // The component must be in its list, as erasing end() is undefined.
    list.erase(std::find(list.begin(), list.end(), &component));
}

void ComponentIndex::markTornDown(const Component& component) {
    tornDownTypes_.push_back(component.typeId());
}

void ComponentIndex::removeTornDown() {
    std::sort(tornDownTypes_.begin(), tornDownTypes_.end());
    tornDownTypes_.erase(std::unique(tornDownTypes_.begin(), tornDownTypes_.end()),
                         tornDownTypes_.end());
    // The sweep reads each component's owner, so both must still be alive.
    for (int id : tornDownTypes_)
        std::erase_if(lists_[id], [](Component* c) { return c->owner_->tornDown_; });
    tornDownTypes_.clear();
}

void ComponentIndex::adopt(Component& component, ComponentIndex& from) {
    from.remove(component);
    add(component);
}

}  // namespace hs
