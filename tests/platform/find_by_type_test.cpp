// Finding objects by type reads the engine's type index: it must answer what a walk of every
// object would, for base classes, interfaces, switched-off and destroyed objects, components
// removed one by one, survivors of scene loads, and types first seen after the first query.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.hpp"

namespace hs {
namespace {

using test::EngineFixture;

struct Noisy {  // an interface beside the component hierarchy
    virtual ~Noisy() = default;
};
class Animal : public Behaviour {};
class Fox final : public Animal {};
class Hen final : public Animal, public Noisy {};
class Bell final : public Behaviour, public Noisy {};
class Never final : public Behaviour {};
struct Nocturnal {
    virtual ~Nocturnal() = default;
};
class Owl final : public Behaviour, public Nocturnal {};

// The reference: every active, live object in scene order, active scene first.
template <class T>
std::vector<T*> walk(Engine& engine) {
    std::vector<T*> out;
    engine.forEachObject([&](GameObject& o) {
        if (o.activeInHierarchy())
            for (T* t : o.getComponents<T>()) out.push_back(t);
        return false;
    });
    return out;
}

template <class T>
std::vector<std::string> names(const std::vector<T*>& found) {
    std::vector<std::string> out;
    for (T* t : found) out.push_back(dynamic_cast<Component*>(t)->name());
    return out;
}

class FindByType : public ::testing::Test, public EngineFixture {
protected:
    // Every query answers as the walk does, and its first is the walk's first.
    void expectAsWalk(const char* when) {
        SCOPED_TRACE(when);
        expectAsWalk<Animal>();
        expectAsWalk<Fox>();
        expectAsWalk<Hen>();
        expectAsWalk<Noisy>();
        expectAsWalk<Behaviour>();
        expectAsWalk<Never>();
    }
    template <class T>
    void expectAsWalk() {
        const std::vector<T*> expected = walk<T>(engine);
        EXPECT_EQ(names(findObjectsOfType<T>()), names(expected)) << typeid(T).name();
        EXPECT_EQ(findObjectOfType<T>(), expected.empty() ? nullptr : expected.front());
    }
};

TEST_F(FindByType, AnswersAsAWalkOfEveryObjectWould) {
    EXPECT_EQ(findObjectOfType<Hen>(), nullptr) << "asked before any hen exists";
    GameObject* sleeping = nullptr;
    open([&](Scene& s) {
        s.create("fox").addComponent<Fox>();
        s.create("bell").addComponent<Bell>();
        GameObject& coop = s.create("coop");
        coop.addComponent<Hen>();
        s.create("hen in the coop", &coop).addComponent<Hen>();
        sleeping = &s.create("sleeping fox");
        sleeping->addComponent<Fox>();
        s.create("two hens").addComponent<Hen>();
    });
    sleeping->setActive(false);
    find("two hens")->addComponent<Hen>();
    expectAsWalk("built");

    find("coop")->setActive(false);  // its child goes with it
    expectAsWalk("coop switched off");
    destroy(*find("fox"));
    expectAsWalk("fox destroyed, not yet gone");
    frames(1);
    expectAsWalk("fox gone");
    destroy(*find("two hens")->getComponent<Hen>());
    frames(1);
    expectAsWalk("one of two hens removed");

    GameObject& keeper = engine.activeScene().create("kept fox");
    keeper.addComponent<Fox>();
    dontDestroyOnLoad(keeper);
    scene(1, [](Scene& s) { s.create("new hen").addComponent<Hen>(); });
    engine.openScene(1);
    expectAsWalk("a new scene, with a survivor");
    EXPECT_EQ(names(findObjectsOfType<Animal>()),
              (std::vector<std::string>{"new hen", "kept fox"}));
}

// A component added later to an earlier object is found where the walk meets it, and the
// survivors of scene loads are met in the order they arrived.
TEST_F(FindByType, KeepsTheOrderOfObjectsNotOfAddition) {
    open([](Scene& s) {
        s.create("early");
        s.create("late").addComponent<Fox>();
    });
    find("early")->addComponent<Hen>();
    expectAsWalk("a hen added to the earlier object");
    EXPECT_EQ(findObjectOfType<Animal>()->name(), "early");
    dontDestroyOnLoad(*find("late"));
    dontDestroyOnLoad(*find("early"));
    scene(1, [](Scene&) {});
    engine.openScene(1);
    expectAsWalk("both survive, the later first");
    EXPECT_EQ(names(findObjectsOfType<Animal>()), (std::vector<std::string>{"late", "early"}));
}

// A query learns which types match from live instances: one asked while the only type that
// matches has none alive must still find the next one.
TEST_F(FindByType, FindsATypeWhoseInstancesWereAllGoneWhenFirstAskedFor) {
    open([](Scene& s) { s.create("owl").addComponent<Owl>(); });
    destroy(*find("owl"));
    frames(1);
    EXPECT_EQ(findObjectOfType<Nocturnal>(), nullptr);
    engine.activeScene().create("owl again").addComponent<Owl>();
    ASSERT_NE(findObjectOfType<Nocturnal>(), nullptr);
    EXPECT_EQ(dynamic_cast<Owl*>(findObjectOfType<Nocturnal>())->name(), "owl again");
}

// A component as a type: what dynamic_cast gives, the first time for its type and after.
TEST_F(FindByType, AComponentAsATypeIsWhatADynamicCastGives) {
    std::vector<Component*> all;
    open([&](Scene& s) {
        GameObject& o = s.create("zoo");
        all = {&o.addComponent<Fox>(), &o.addComponent<Hen>(), &o.addComponent<Bell>(),
               &o.addComponent<Owl>(), &o.addComponent<Fox>()};
    });
    auto expectAsCast = [&]<class T>(T*) {
        for (int pass = 0; pass < 2; ++pass)
            for (Component* c : all) {
                SCOPED_TRACE(c->className() + " as " + typeid(T).name() + (pass ? ", again" : ""));
                EXPECT_EQ(componentAs<T>(c), dynamic_cast<T*>(c));
                EXPECT_EQ(componentAs<const T>(static_cast<const Component*>(c)),
                          dynamic_cast<const T*>(c));
            }
    };
    expectAsCast(static_cast<Animal*>(nullptr));
    expectAsCast(static_cast<Fox*>(nullptr));
    expectAsCast(static_cast<Noisy*>(nullptr));  // across, beside the component classes
    expectAsCast(static_cast<Nocturnal*>(nullptr));
    expectAsCast(static_cast<Behaviour*>(nullptr));
    expectAsCast(static_cast<Never*>(nullptr));
    EXPECT_EQ(componentAs<Fox>(static_cast<Component*>(nullptr)), nullptr);
}

}  // namespace
}  // namespace hs
