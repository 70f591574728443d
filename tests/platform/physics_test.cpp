#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <btBulletCollisionCommon.h>

#include "engine_fixture.hpp"
#include "platform/physics/character_controller.hpp"
#include "platform/physics/colliders.hpp"
#include "platform/physics/physics_world.hpp"

namespace hs {
namespace {

using test::EngineFixture;

// ---- scene pieces ----------------------------------------------------------------------

struct Reaction {
    std::string kind;  // enter, stay, exit
    std::string self;
    std::string other;
    // The first physics step is 1; a reaction between two steps carries the number of the step
    // before it.
    int step = 0;
    // Compares the step too, so an expected list fixes when a reaction comes and not just which
    // ones come.
    bool operator==(const Reaction&) const = default;
};

struct Journal {
    std::vector<Reaction> log;
    int step = 0;  // physics steps so far
};
// Global because behaviours live inside scenes and hold no reference to the test. The fixture's
// constructor and build() both reset it, so nothing carries over from one test or case to the
// next.
Journal gJournal;

// GoogleTest finds this by its name and parameter types and uses it in failure messages, so a
// mismatch reads like "zone enter visitor @26" and not as raw bytes.
void PrintTo(const Reaction& r, std::ostream* os) {
    *os << r.self << " " << r.kind << " " << r.other << " @" << r.step;
}

class StepCounter final : public Behaviour {
public:
    void fixedUpdate() override { ++gJournal.step; }
};

// Writes every trigger reaction it gets to the journal.
class Probe final : public Behaviour {
public:
    std::string label;                    // defaults to the object's name
    std::vector<std::string> listensFor;  // empty: every object
    // Runs after the entry is written, so a callback that switches off or destroys objects does
    // not lose the reaction that started it.
    std::function<void(Probe&, const std::string&, GameObject&)> onReaction;

    std::vector<std::string> triggerTags() const override { return listensFor; }
    void onTriggerEnter(GameObject& other) override { note("enter", other); }
    void onTriggerStay(GameObject& other) override { note("stay", other); }
    void onTriggerExit(GameObject& other) override { note("exit", other); }

private:
    void note(const std::string& kind, GameObject& other) {
        gJournal.log.push_back({kind, label.empty() ? name() : label, other.name, gJournal.step});
        if (onReaction) onReaction(*this, kind, other);
    }
};

// Moves its object at a constant velocity each physics step, through its character
// controller when it has one.
class Drift final : public Behaviour {
public:
    Vec3 velocity;
    void fixedUpdate() override {
        Vec3 d = velocity * Time::deltaTime();
        // The controller stops the move at obstacles, while a plain translate goes straight
        // through them, as a moving trigger may.
        if (auto* cc = gameObject().getComponent<CharacterController>())
            cc->move(d);
        else
            transform().translate(d);
    }
};

// Walks like a game character: horizontal speed, gravity unless grounded.
class Walker final : public Behaviour {
public:
    Vec3 velocity;
    // Kept from step to step. On the ground it is not reset and just stops growing, so the moves
    // still press the feet down after landing.
    float ySpeed = 0;
    // One entry per move, so entry 10 belongs to step 11 as long as no step was frozen.
    std::vector<Vec3> trace;  // feet position after each step
    std::vector<bool> grounded;
    std::vector<CollisionFlags> flags;
    bool frozen = false;                      // skips its moves
    std::function<void(Walker&)> beforeMove;  // each step, before moving

    CharacterController& controller() { return *gameObject().getComponent<CharacterController>(); }
    void fixedUpdate() override {
        // Runs before the frozen check, so a callback can place the object and cancel the move of
        // that same step.
        if (beforeMove) beforeMove(*this);
        if (frozen) return;
        CharacterController& cc = controller();
        const float dt = Time::deltaTime();
        if (!cc.isGrounded()) ySpeed -= 9.81f * dt;
        flags.push_back(cc.move({velocity.x * dt, ySpeed * dt, velocity.z * dt}));
        // Read after the move, so it shows where the collisions left the feet and not where the
        // speed would have taken them.
        trace.push_back(transform().position());
        grounded.push_back(cc.isGrounded());
    }
};

enum class Shape { Box, Sphere, Character };

// The cases fill this by position: {Box, true, true, 9} is a static trigger box on layer 9.
// Reordering the fields would change the meaning of those cases without an error.
struct BodySpec {
    Shape shape = Shape::Box;
    bool trigger = false;
    bool isStatic = false;
    int layer = 0;
};

// An object with a probe and one collider (box of size 2, sphere or character of radius 0.5).
GameObject& makeBody(Scene& s, const std::string& name, Vec3 at, BodySpec spec) {
    GameObject& o = s.create(name);
    o.layer = spec.layer;
    o.transform().localPosition = at;
    // Every body gets a probe that listens for everything, so a missing reaction in a test comes
    // from the rules for pairs and not from a missing listener.
    o.addComponent<Probe>();
    switch (spec.shape) {
        case Shape::Box: {
            auto& c = o.addComponent<BoxCollider>();
            c.size = {2, 2, 2};
            c.isTrigger = spec.trigger;
            c.staticBody = spec.isStatic;
            break;
        }
        case Shape::Sphere: {
            auto& c = o.addComponent<SphereCollider>();
            c.radius = 0.5f;
            c.isTrigger = spec.trigger;
            c.staticBody = spec.isStatic;
            break;
        }
        case Shape::Character:
            // A character uses the controller as its shape, so the trigger and static settings of
            // the spec have no effect on it.
            o.addComponent<CharacterController>();
            break;
    }
    return o;
}

// A static, solid box without a probe: it blocks and can be hit by casts, but writes nothing to
// the journal.
BoxCollider& solidBox(Scene& s, const std::string& name, Vec3 center, Vec3 size,
                      Quat rotation = Quat::identity()) {
    GameObject& o = s.create(name);
    o.transform().localPosition = center;
    o.transform().localRotation = rotation;
    auto& box = o.addComponent<BoxCollider>();
    box.size = size;
    box.staticBody = true;
    return box;
}

// A flat square of two triangles at height 0, as the terrain mesh would be.
void groundMesh(Scene& s, float half = 100) {
    auto& mesh = s.create("ground").addComponent<MeshCollider>();
    // The index order makes the cross product of each triangle's edges point up. For half = 1 the
    // first has edges (2, 0, 2) and (2, 0, 0), which give (0, 4, 0).
    mesh.setMesh({{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}},
                 {0, 2, 1, 0, 3, 2});
}

Walker& walker(Scene& s, Vec3 feet, Vec3 velocity, const std::string& name = "walker") {
    GameObject& o = s.create(name);
    o.transform().localPosition = feet;
    auto& cc = o.addComponent<CharacterController>();
    // Raises the capsule by 1 m so that the object's own position is at the feet; the traces and
    // height checks rely on this.
    cc.center = {0, 1, 0};
    auto& w = o.addComponent<Walker>();
    w.velocity = velocity;
    return w;
}

// One receiver's reactions, runs of stays folded: "enter zone@26 stay zone@27..55 exit zone@56".
std::string summary(const std::string& self) {
    std::string out;
    const auto& log = gJournal.log;
    for (std::size_t i = 0; i < log.size(); ++i) {
        const Reaction& r = log[i];
        if (r.self != self) continue;
        // j ends up at the last entry of the run that begins at i; for an enter or an exit it
        // stays at i.
        std::size_t j = i;
        if (r.kind == "stay")
            for (std::size_t k = i + 1; k < log.size(); ++k) {
                // Entries of other receivers lie in between, since both sides of a pair write to
                // the same journal, and they do not end a run.
                if (log[k].self != self) continue;
                // A run ends at another kind, another object or a missing step: stays at 27, 28
                // and 30 give "27..28" and then a separate "30". Stays with two objects in turn do
                // not fold.
                if (log[k].kind != "stay" || log[k].other != r.other ||
                    log[k].step != log[j].step + 1)
                    break;
                j = k;
            }
        if (!out.empty()) out += " ";
        out += r.kind + " " + r.other + "@" + std::to_string(r.step);
        if (j != i) out += ".." + std::to_string(log[j].step);
        // Goes on after the run; the loop's own increment moves past its last entry.
        i = j;
    }
    return out;
}

// Each receiver sees, per other object: enter, a stay in every following step, exit.
void expectWellFormed(const std::vector<Reaction>& log) {
    std::map<std::pair<std::string, std::string>, int> open;  // -> step of the last reaction
    for (const Reaction& r : log) {
        auto key = std::make_pair(r.self, r.other);
        auto it = open.find(key);
        if (r.kind == "enter") {
            EXPECT_EQ(it, open.end()) << r.self << " entered " << r.other << " twice";
            open[key] = r.step;
        } else if (it == open.end()) {
            // Reached by a stay or an exit whose pair has no open contact.
            ADD_FAILURE() << r.self << " " << r.kind << " " << r.other << " without enter";
        } else if (r.kind == "stay") {
            EXPECT_EQ(r.step, it->second + 1) << r.self << " missed a stay with " << r.other;
            it->second = r.step;
        } else {
            open.erase(it);
        }
    }
}

class PhysicsFixture : public ::testing::Test, public EngineFixture {
protected:
    PhysicsWorld world;
    PhysicsFixture() {
        engine.addSystem(world);
        gJournal = {};
    }
    // Opens a scene whose first object counts the physics steps.
    void build(const std::function<void(Scene&)>& content) {
        open([&](Scene& s) {
            gJournal = {};  // the old scene has gone, with its last reactions
            // Created before the content, so its count goes up first in a step. A body that
            // overlaps from the start therefore enters at step 1 and not at 0.
            s.create("clock").addComponent<StepCounter>();
            content(s);
        });
    }
    // Loops on the counted steps and not on the number of frames, so the caller does not depend on
    // how frames and steps line up. A step that has already been reached runs nothing.
    void stepUntil(int step) {
        while (gJournal.step < step) frames(1, 0.02);
    }
};

using PhysicsTriggers = PhysicsFixture;
using PhysicsCasts = PhysicsFixture;
using PhysicsCharacter = PhysicsFixture;

// ---- triggers --------------------------------------------------------------------------

TEST_F(PhysicsTriggers, OverlapBeginsOnceContinuesEveryStepAndEndsOnSeparation) {
    struct Case {
        const char* what;
        BodySpec zone, visitor;
    };
    const Case cases[] = {
        {"static trigger, moving solid", {Shape::Box, true, true}, {Shape::Sphere, false, false}},
        {"static solid, moving trigger", {Shape::Box, false, true}, {Shape::Sphere, true, false}},
        {"two moving triggers", {Shape::Box, true, false}, {Shape::Sphere, true, false}},
        {"character in a trigger", {Shape::Box, true, true}, {Shape::Character, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build([&](Scene& s) {
            makeBody(s, "zone", {0, 0, 0}, c.zone);
            // Radius 0.5 against the zone's half size 1: overlapping while |x| < 1.5, that is
            // from step 26 (x = -1.45) to step 55 (x = 1.45).
            GameObject& v = makeBody(s, "visitor", {-4.05f, 0, 0}, c.visitor);
            // 5 m/s is 0.1 m per 0.02 s step. The start at -4.05 puts the positions at -1.55 and
            // then -1.45, so none falls exactly on the limit of 1.5 where rounding would decide.
            v.addComponent<Drift>().velocity = {5, 0, 0};
            // A second probe on the same object, switched off: it has to get the same reactions as
            // the first, because trigger reactions also reach disabled behaviours.
            auto& off = v.addComponent<Probe>();
            off.label = "visitor (switched off)";
            off.setEnabled(false);
        });
        stepUntil(80);

        EXPECT_EQ(summary("zone"), "enter visitor@26 stay visitor@27..55 exit visitor@56");
        EXPECT_EQ(summary("visitor"), "enter zone@26 stay zone@27..55 exit zone@56");
        EXPECT_EQ(summary("visitor (switched off)"), "enter zone@26 stay zone@27..55 exit zone@56");
        EXPECT_EQ(world.triggerContactCount(), 0u);
    }
}

TEST_F(PhysicsTriggers, OnlyPairsWithATriggerNotBothStaticOnCollidingLayersReact) {
    struct Case {
        const char* what;
        BodySpec a, b;
        bool ignoreLayers;
        bool reacts;
    };
    const Case cases[] = {
        {"hiding spot in water: two static triggers",
         {Shape::Box, true, true},
         {Shape::Box, true, true},
         false,
         false},
        {"static trigger in a static wall",
         {Shape::Box, true, true},
         {Shape::Box, false, true},
         false,
         false},
        {"two moving solids",
         {Shape::Sphere, false, false},
         {Shape::Sphere, false, false},
         false,
         false},
        {"static trigger, moving solid",
         {Shape::Box, true, true},
         {Shape::Sphere, false, false},
         false,
         true},
        {"moving trigger, static solid",
         {Shape::Sphere, true, false},
         {Shape::Box, false, true},
         false,
         true},
        {"trigger and character",
         {Shape::Box, true, true},
         {Shape::Character, false, false},
         false,
         true},
        {"layers that ignore each other",
         {Shape::Box, true, true, 0},
         {Shape::Sphere, false, false, 9},
         true,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Set in each case, also to false, because the world outlives the scenes and would keep
        // the rule of an earlier case.
        world.ignoreLayerCollision(0, 9, c.ignoreLayers);
        build([&](Scene& s) {
            makeBody(s, "a", {0, 0, 0}, c.a);
            // 0.3 m apart, the two shapes overlap from the start, so a pair that may react enters
            // at step 1.
            makeBody(s, "b", {0.3f, 0, 0}, c.b);
        });
        stepUntil(3);
        // Uses the count actually reached and not a fixed 3, so a frame that held more than one
        // step would not break the text.
        const std::string steps = "@2.." + std::to_string(gJournal.step);
        EXPECT_EQ(summary("a"), c.reacts ? "enter b@1 stay b" + steps : "");
        EXPECT_EQ(summary("b"), c.reacts ? "enter a@1 stay a" + steps : "");
    }
    world.ignoreLayerCollision(0, 9, false);

    // Colliders of one object never react with each other.
    build([&](Scene& s) {
        // A moving trigger box and a solid sphere would react if they were on two objects, so
        // silence here comes from their sharing one.
        GameObject& o = makeBody(s, "a", {0, 0, 0}, {Shape::Box, true, false});
        o.addComponent<SphereCollider>();
    });
    stepUntil(3);
    EXPECT_TRUE(gJournal.log.empty());
}

// Pairs that no behaviour on either side listens for are never made, not even by Bullet's
// broad phase: a character's contact box against the ground and scenery costs nothing.
TEST_F(PhysicsTriggers, OnlyPairsThatAReactionListensForAreFormed) {
    struct Side {
        BodySpec body;
        const char* tag;
        std::vector<std::vector<std::string>> probes;  // one probe per entry, with its tags
    };
    struct Case {
        const char* what;
        Side a, b;
        bool paired;
    };
    const Side contactBox{{Shape::Sphere, true, false}, "Hider", {{"Water", "Seeker"}}};
    const Case cases[] = {
        {"contact box on the ground",
         contactBox,
         {{Shape::Box, false, true}, "Untagged", {}},
         false},
        {"contact box in water", contactBox, {{Shape::Box, true, true}, "Water", {}}, true},
        {"contact box by a tagged solid it does not listen for",
         contactBox,
         {{Shape::Box, false, true}, "Rock", {{"Fish"}}},
         false},
        {"the other side listens for the box",
         contactBox,
         {{Shape::Sphere, false, false}, "Seeker", {}},
         true},
        {"the other side listens for the box's tag",
         contactBox,
         {{Shape::Sphere, false, false}, "Dog", {{"Hider"}}},
         true},
        {"a probe that listens for everything",
         {{Shape::Sphere, true, false}, "Untagged", {{}}},
         {{Shape::Box, false, true}, "Untagged", {}},
         true},
        {"nobody reacts at all",
         {{Shape::Sphere, true, false}, "Untagged", {}},
         {{Shape::Box, true, true}, "Water", {}},
         false},
        {"one of two behaviours listens for everything",
         {{Shape::Sphere, true, false}, "Hider", {{"Water"}, {}}},
         {{Shape::Box, false, true}, "Untagged", {}},
         true},
    };
    auto make = [](Scene& s, const std::string& name, Vec3 at, const Side& side) {
        GameObject& o = s.create(name);
        o.tag = side.tag;
        o.transform().localPosition = at;
        BodySpec spec = side.body;
        if (spec.shape == Shape::Box) {
            auto& c = o.addComponent<BoxCollider>();
            c.size = {2, 2, 2};
            c.isTrigger = spec.trigger;
            c.staticBody = spec.isStatic;
        } else {
            auto& c = o.addComponent<SphereCollider>();
            c.radius = 0.5f;
            c.isTrigger = spec.trigger;
        }
        for (const auto& tags : side.probes) {  // the first is named as its object: "a", "a'"
            auto& probe = o.addComponent<Probe>();
            probe.listensFor = tags;
            probe.label = name + std::string(&side.probes.front() == &tags ? "" : "'");
        }
    };
    const auto pairsInBullet = [&] {
        return world.collisionWorld()
            .getBroadphase()
            ->getOverlappingPairCache()
            ->getNumOverlappingPairs();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        build([&](Scene& s) {
            make(s, "a", {0, 0, 0}, c.a);
            make(s, "b", {0.3f, 0, 0}, c.b);
        });
        stepUntil(3);
        EXPECT_EQ(pairsInBullet(), c.paired ? 1 : 0);
        EXPECT_EQ(world.triggerContactCount(), c.paired ? 1u : 0u);
        const std::string steps = "@2.." + std::to_string(gJournal.step);
        if (!c.a.probes.empty()) {
            EXPECT_EQ(summary("a"), c.paired ? "enter b@1 stay b" + steps : "");
        }
        if (!c.b.probes.empty()) {
            EXPECT_EQ(summary("b"), c.paired ? "enter a@1 stay a" + steps : "");
        }
    }

    // Who listens for what is followed at run time: a listener that arrives on a static
    // object, and a moving object that takes a tag someone listens for.
    build([&](Scene& s) {
        make(s, "a", {0, 0, 0}, {{Shape::Sphere, true, false}, "Untagged", {}});
        make(s, "b", {0.3f, 0, 0}, {{Shape::Box, false, true}, "Untagged", {}});
        make(s, "c", {20, 0, 0}, {{Shape::Box, true, true}, "Water", {{"Hider"}}});
        make(s, "d", {20.3f, 0, 0}, {{Shape::Sphere, false, false}, "Untagged", {}});
    });
    stepUntil(3);
    EXPECT_EQ(pairsInBullet(), 0);
    find("b")->addComponent<Probe>();
    find("d")->tag = "Hider";
    stepUntil(5);
    EXPECT_EQ(pairsInBullet(), 2);
    EXPECT_EQ(summary("b"), "enter a@4 stay a@5");
    EXPECT_EQ(summary("c"), "enter d@4 stay d@5");
    // The listener goes again, and the pair with it.
    destroy(*find("b")->getComponent<Probe>());
    stepUntil(7);
    EXPECT_EQ(pairsInBullet(), 1);
    EXPECT_EQ(world.triggerContactCount(), 1u);
}

TEST_F(PhysicsTriggers, SwitchingOffOrDestroyingEndsTheContactAtOnce) {
    struct Case {
        const char* what;
        std::function<void(PhysicsFixture&, GameObject&)> action;
        // Whether the visitor's object can still hear its own exit. It can when just the collider
        // is off, but not when the object is off or destroyed.
        bool visitorStillActive;
    };
    const Case cases[] = {
        {"collider switched off",
         [](PhysicsFixture&, GameObject& v) {
             v.getComponent<SphereCollider>()->setEnabled(false);
         },
         true},
        {"object switched off", [](PhysicsFixture&, GameObject& v) { v.setActive(false); }, false},
        {"object destroyed", [](PhysicsFixture& t, GameObject& v) { t.engine.destroy(v); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* visitor = nullptr;
        build([&](Scene& s) {
            makeBody(s, "zone", {0, 0, 0}, {Shape::Box, true, true});
            visitor = &makeBody(s, "visitor", {0.5f, 0, 0}, {Shape::Sphere, false, false});
        });
        stepUntil(3);
        // Entries from here on are results of the action; the enter and stays before it are left
        // out.
        const std::size_t before = gJournal.log.size();
        // The visitor's exit is expected with this number, so it has to be delivered before
        // another step is counted.
        const int actionStep = gJournal.step;
        c.action(*this, *visitor);
        frames(1, 0.02);  // a destroyed object goes at the end of this frame
        const std::size_t atEnd = gJournal.log.size();
        stepUntil(gJournal.step + 5);

        std::vector<Reaction> zone, ownExits;
        for (std::size_t i = before; i < atEnd; ++i) {
            const Reaction& r = gJournal.log[i];
            if (r.self == "zone") zone.push_back(r);
            if (r.self == "visitor" && r.kind == "exit") ownExits.push_back(r);
        }
        ASSERT_FALSE(zone.empty());
        // Checks the last entry alone, because a destroyed visitor remains until the end of the
        // frame and the zone may still get a stay first.
        EXPECT_EQ(zone.back().kind, "exit");
        EXPECT_EQ(zone.back().other, "visitor");
        if (c.visitorStillActive)
            EXPECT_EQ(ownExits, (std::vector<Reaction>{{"exit", "visitor", "zone", actionStep}}));
        else
            EXPECT_TRUE(ownExits.empty());
        // Five more steps passed, and a contact that was not fully closed would have added stays
        // to the journal.
        EXPECT_EQ(gJournal.log.size(), atEnd) << "reactions after the contact ended";
        expectWellFormed(gJournal.log);
        EXPECT_EQ(world.triggerContactCount(), 0u);

        if (c.visitorStillActive) {  // switched back on, it begins a new contact
            visitor->getComponent<SphereCollider>()->setEnabled(true);
            stepUntil(gJournal.step + 1);
            // The zone was made first and hears first, so the visitor's enter is the last entry of
            // the step.
            EXPECT_EQ(gJournal.log.back(), (Reaction{"enter", "visitor", "zone", gJournal.step}));
        }
    }
}

TEST_F(PhysicsTriggers, ReactionsMaySwitchOffOrDestroyObjectsMidDelivery) {
    // The visitor is made first, so its pairs come first: (visitor, a), then (visitor, b).
    struct Case {
        const char* what;
        const char* saboteur;
        std::function<void(PhysicsFixture&, GameObject& visitor)> act;
        std::vector<Reaction> expected;
    };
    // Exits go to those who had an enter. When a switches the visitor off, a gets its exit at
    // once, the inactive visitor gets none, and b stays out of the journal because its pair had
    // not been delivered yet.
    const Case cases[] = {
        {"visitor switches itself off on its first enter",
         "visitor",
         [](PhysicsFixture&, GameObject& v) { v.setActive(false); },
         {{"enter", "visitor", "a", 1}}},
        {"a zone switches the visitor off",
         "a",
         [](PhysicsFixture&, GameObject& v) { v.setActive(false); },
         {{"enter", "visitor", "a", 1}, {"enter", "a", "visitor", 1}, {"exit", "a", "visitor", 1}}},
        {"a zone destroys the visitor",
         "a",
         [](PhysicsFixture& t, GameObject& v) { t.engine.destroy(v); },
         {{"enter", "visitor", "a", 1},
          {"enter", "a", "visitor", 1},
          // A destroyed object hears nothing more, though it goes at the end of the frame.
          {"enter", "b", "visitor", 1},
          {"exit", "a", "visitor", 1},
          {"exit", "b", "visitor", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* visitor = nullptr;
        build([&](Scene& s) {
            visitor = &makeBody(s, "visitor", {0, 0, 0}, {Shape::Sphere, false, false});
            makeBody(s, "a", {0.5f, 0, 0}, {Shape::Box, true, true});
            makeBody(s, "b", {-0.5f, 0, 0}, {Shape::Box, true, true});
        });
        // Looked up after build(), because the probes of the previous case went with their scene.
        Probe* saboteur = find(c.saboteur)->getComponent<Probe>();
        // The action runs once. The destroyed visitor still causes an enter for b, and a handler
        // that repeats its action would blur which call had the effect.
        bool done = false;
        saboteur->onReaction = [&](Probe&, const std::string& kind, GameObject&) {
            if (kind == "enter" && !done) {
                done = true;
                c.act(*this, *visitor);
            }
        };
        stepUntil(4);
        // Compares the whole journal in order, so an additional reaction or a swapped pair fails
        // as well as a missing one.
        EXPECT_EQ(gJournal.log, c.expected);
        EXPECT_EQ(world.triggerContactCount(), 0u);
    }
}

// ---- casts -----------------------------------------------------------------------------

TEST_F(PhysicsCasts, FirstNonTriggerHitOnTheMaskedLayers) {
    // Flips the single bit of layer 8, so the mask holds every other layer.
    constexpr std::uint32_t kAllButMarker = ~layerBit(8);
    build([](Scene& s) {
        groundMesh(s);
        // Turned a quarter about Y, the wall is thin along X: its near face is at x = 4.9.
        solidBox(s, "wall", {5, 1, 0}, {10, 3, 0.2f}, Quat::euler(0, 90, 0));
        GameObject& marker = makeBody(s, "marker", {3, 1, 0}, {Shape::Sphere, false, true, 8});
        (void)marker;
        // The box spans x = 0.5 to 2.5 and is the first thing on the ray's way. It does not appear
        // in the expected hits because casts pass through triggers.
        makeBody(s, "zone", {1.5f, 1, 0}, {Shape::Box, true, true});
    });
    frames(1, 0.02);
    struct Case {
        const char* what;
        Vec3 from, to;
        std::uint32_t mask;
        const char* object;  // null: no hit
        float distance;
        Vec3 normal;
    };
    // The distances follow from the sizes: the marker's near side is 3 - 0.5 = 2.5 and the wall's
    // is 4.9. From x = 3, inside the marker, the marker itself is not hit and the wall is 4.9 - 3
    // = 1.9 away.
    const Case cases[] = {
        {"marker layer masked out", {0, 1, 0}, {10, 1, 0}, kAllButMarker, "wall", 4.9f, {-1, 0, 0}},
        {"everything", {0, 1, 0}, {10, 1, 0}, kAllLayers, "marker", 2.5f, {-1, 0, 0}},
        {"the marker's layer only", {0, 1, 0}, {10, 1, 0}, layerBit(8), "marker", 2.5f, {-1, 0, 0}},
        {"no layer present", {0, 1, 0}, {10, 1, 0}, layerBit(3), nullptr, 0, {}},
        {"segment ends short of the wall", {0, 1, 0}, {4.5f, 1, 0}, kAllButMarker, nullptr, 0, {}},
        {"starting inside the marker", {3, 1, 0}, {10, 1, 0}, kAllLayers, "wall", 1.9f, {-1, 0, 0}},
        {"straight down", {8, 5, 3}, {8, -5, 3}, kAllButMarker, "ground", 5, {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RaycastHit hit;
        const bool any = hs::Physics::linecast(c.from, c.to, c.mask, &hit);
        ASSERT_EQ(any, c.object != nullptr);
        // Without a hit there are no values to compare.
        if (!any) continue;
        EXPECT_EQ(hit.gameObject->name, c.object);
        EXPECT_EQ(hit.collider, hit.gameObject->getComponent<Collider>());
        EXPECT_NEAR(hit.distance, c.distance, 1e-3f);
        EXPECT_NEAR(distance(hit.point, c.from), c.distance, 1e-3f);
        // Both normals have length 1, so a dot product of 1 means the same direction.
        EXPECT_NEAR(dot(hit.normal, c.normal), 1, 1e-3f);
    }

    RaycastHit hit;
    // The direction has length 2 on purpose: the distance still has to come out in metres, 4.9 and
    // not 2.45.
    ASSERT_TRUE(hs::Physics::raycast({0, 1, 0}, {2, 0, 0}, 100, kAllButMarker, &hit));
    EXPECT_EQ(hit.gameObject->name, "wall");
    EXPECT_NEAR(hit.distance, 4.9f, 1e-3f);
    // The limit is in metres too. If it were multiplied by the direction's length, the ray would
    // reach 8 m and hit the wall.
    EXPECT_FALSE(hs::Physics::raycast({0, 1, 0}, {2, 0, 0}, 4, kAllButMarker));

    find("wall")->getComponent<BoxCollider>()->setEnabled(false);
    // No frame has run since the wall was switched off, so casts have to respect the change at
    // once.
    EXPECT_FALSE(hs::Physics::linecast({0, 1, 0}, {10, 1, 0}, kAllButMarker));
}

// ---- character mover -------------------------------------------------------------------

TEST_F(PhysicsCharacter, RunningIntoAWallNeverPassesItAndSlidesAlongIt) {
    // About 8.49 on each axis, so the diagonal run has the same total speed of 12 m/s as the
    // head-on one.
    const float s = 12 / std::sqrt(2.0f);
    struct Case {
        const char* what;
        Vec3 velocity;
        float slideSpeed;  // along the wall
    };
    const Case cases[] = {{"head on", {12, 0, 0}, 0}, {"diagonally", {s, 0, s}, s}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walker* w = nullptr;
        build([&](Scene& scene) {
            groundMesh(scene);
            // 80 m long, so a slide of about 17 m in 2 s does not reach its end.
            solidBox(scene, "wall", {3, 1.5f, 0}, {0.2f, 3, 80});  // near face at x = 2.9
            w = &walker(scene, {0, 0.02f, 0}, c.velocity);
        });
        // A step of 0.24 m is longer than the wall is thick, 0.2 m. A mover that tested just the
        // end of each step could jump from one side to the other.
        stepUntil(100);  // 2 s: 0.24 m per step
        ASSERT_EQ(w->trace.size(), 100u);
        float maxX = -1e9f;
        // The largest x of the whole run, so going in and being pushed out again is caught as
        // well.
        for (Vec3 p : w->trace) maxX = std::max(maxX, p.x);
        // The feet position is the capsule's middle in x, so its front lies 0.5 m, one radius,
        // further on.
        EXPECT_LE(maxX + 0.5f, 2.9f + 1e-4f) << "the capsule went into or through the wall";
        EXPECT_GT(maxX + 0.5f, 2.9f - 0.05f) << "stopped short of the wall";
        EXPECT_TRUE(w->grounded.back());
        EXPECT_TRUE(any(w->flags.back() & CollisionFlags::Sides));
        // The controller's velocity is the movement it really made: the part into the wall is gone
        // although the walker still asks for it.
        EXPECT_NEAR(w->controller().velocity().x, 0, 1e-3f);
        EXPECT_NEAR(w->controller().velocity().z, c.slideSpeed, 0.05f);
        // 2 s of sliding, less the time to reach the wall.
        if (c.slideSpeed > 0)
            EXPECT_GT(w->trace.back().z, c.slideSpeed * 1.7f);
        else
            EXPECT_NEAR(w->trace.back().z, 0, 1e-3f);
    }
}

TEST_F(PhysicsCharacter, GroundedOnLandingFallsOffALedge) {
    Walker* w = nullptr;
    Walker* rim = nullptr;
    build([&](Scene& s) {
        groundMesh(s);
        solidBox(s, "platform", {0, 0.5f, 0}, {4, 1, 4});  // top at y = 1, edge at x = 2
        w = &walker(s, {0, 1.5f, 0}, {});
        // Its round bottom comes down on the edge itself, centre line 0.4 m past it: the
        // contact is steeper than the slope limit, the ground under it is not.
        rim = &walker(s, {2.4f, 1.5f, -1.2f}, {}, "rim");
    });
    // 0.6 s is enough for the landing: a fall of 0.5 m takes about 0.32 s.
    stepUntil(30);
    EXPECT_FALSE(w->grounded.front());  // started in the air
    EXPECT_TRUE(w->grounded.back());
    EXPECT_NEAR(w->trace.back().y, 1, 0.03f);
    EXPECT_TRUE(rim->grounded.back());
    EXPECT_NEAR(rim->trace.back().x, 2.4f, 1e-3f);
    // The round bottom has radius 0.5 and its centre line is 0.4 m past the edge, so the sphere's
    // centre is sqrt(0.25 - 0.16) = 0.3 above the edge, at 1.3. The feet are one radius lower, at
    // 0.8.
    EXPECT_NEAR(rim->trace.back().y, 1.3f - 0.5f, 0.03f);

    w->velocity = {3, 0, 0};
    stepUntil(100);
    // Skips the first 30 entries, which contain the fall at the start; otherwise the search would
    // stop at entry 0.
    auto firstAirborne = std::find(w->grounded.begin() + 30, w->grounded.end(), false);
    ASSERT_NE(firstAirborne, w->grounded.end()) << "never left the platform";
    const std::size_t left = firstAirborne - w->grounded.begin();
    // The round bottom keeps it on the edge until its centre line is past it.
    EXPECT_GT(w->trace[left].x, 2.0f);
    // Past 2.5 the bottom of radius 0.5 no longer touches the edge at all. The other 0.1 m covers
    // the 0.06 m walked per step.
    EXPECT_LT(w->trace[left].x, 2.5f + 0.1f);
    EXPECT_TRUE(w->grounded.back());
    EXPECT_NEAR(w->trace.back().y, 0, 0.03f);  // landed on the ground below
}

TEST_F(PhysicsCharacter, ClimbsCurbsAndGentleSlopesButNotBoxesOrSteepSlopes) {
    struct Case {
        const char* what;
        std::function<void(Scene&)> obstacle;  // its near side at x = 2
        bool climbs;
        float minHeight;  // of the feet at the end, when it climbs
    };
    // A long box whose top face rises from the ground at x = 2 at the given angle.
    auto ramp = [](float degrees) {
        // Takes the angle by copy, because the returned function runs later, inside build(), when
        // ramp's own parameter has gone.
        return [degrees](Scene& s) {
            Quat q = Quat::angleAxis(degrees, {0, 0, 1});
            // Tries one sign and takes the other if the box's right side then points down, so the
            // ramp rises toward +x whichever way positive angles turn.
            if ((q * Vec3::right()).y < 0) q = Quat::angleAxis(-degrees, {0, 0, 1});
            const Vec3 topStart{2, 0, 0};
            // The near edge of the top face is at (-10, 1) from the box's centre. Placing the
            // centre at (10, -1) from topStart, in the box's turned axes, puts that edge exactly
            // on x = 2 at ground height.
            solidBox(s, "ramp", topStart + q * Vec3{10, -1, 0}, {20, 2, 20}, q);
        };
    };
    const Case cases[] = {
        {"0.2 m curb",
         [](Scene& s) {
             // Half of 10 m before the centre at 7 puts the near side at x = 2. The 1 m box is
             // placed the same way.
             solidBox(s, "curb", {7, 0.1f, 0}, {10, 0.2f, 20});
         },
         true, 0.2f},
        {"1 m box",
         [](Scene& s) {
             solidBox(s, "box", {7, 0.5f, 0}, {10, 1, 20});
         },
         false, 0},
        {"30 degree slope", ramp(30), true, 2},
        {"50 degree slope", ramp(50), false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Walker* w = nullptr;
        build([&](Scene& s) {
            groundMesh(s);
            c.obstacle(s);
            w = &walker(s, {0, 0.02f, 0}, {3, 0, 0});
        });
        stepUntil(100);
        const Vec3 end = w->trace.back();
        // The highest point of the whole run, so hopping up and sliding back down is noticed too.
        float top = 0;
        for (Vec3 p : w->trace) top = std::max(top, p.y);
        if (c.climbs) {
            EXPECT_GT(end.x, 3.5f);
            EXPECT_GT(end.y, c.minHeight - 0.01f);
            EXPECT_TRUE(w->grounded.back());
        } else {
            // The feet stay before the obstacle's start at x = 2 although the speed would have
            // carried them to 6 m.
            EXPECT_LT(end.x, 2.0f);
            EXPECT_LT(top, 0.02f + 1e-3f) << "climbed something it should not";
        }
    }
}

TEST_F(PhysicsCharacter, PlacingTheObjectDirectlyIsRespected) {
    Walker* w = nullptr;
    build([&](Scene& s) {
        groundMesh(s);
        solidBox(s, "wall", {3, 1.5f, 0}, {0.2f, 3, 80});
        makeBody(s, "zone", {10, 1, 10}, {Shape::Box, true, true});
        // Its path leads toward the wall at x = 3, but the placing at step 11 comes first: ten
        // steps of 0.06 m take it to just 0.6.
        w = &walker(s, {0, 0.02f, 0}, {3, 0, 0});
    });
    w->beforeMove = [](Walker& self) {
        // Beyond the wall and inside the zone: the move starts there and the capsule
        // reacts there at once.
        if (gJournal.step == 11) self.transform().setPosition({10, 0.02f, 10});
        // Placed without a move afterwards: the capsule still follows for reactions.
        if (gJournal.step == 13) {
            // Leaves the zone by the transform alone. No later move tells the controller where it
            // is, so the physics world has to read the position itself.
            self.transform().setPosition({-10, 0.02f, -10});
            self.frozen = true;
        }
    };
    stepUntil(14);
    // Steps 1 to 12 moved; the callback froze the walker in step 13 before its move, and step 14
    // was skipped as well.
    ASSERT_EQ(w->trace.size(), 12u);
    // Entry 10 is step 11: placed at x = 10 and then moved by 3 * 0.02 = 0.06 from there, so the
    // old position has no say.
    EXPECT_NEAR(w->trace[10].x, 10 + 3 * 0.02f, 1e-4f);
    EXPECT_NEAR(w->trace[10].z, 10, 1e-4f);
    // Enter and exit carry the very steps of the two placings, so overlaps are worked out after
    // the behaviours have acted in a step.
    EXPECT_EQ(summary("zone"), "enter walker@11 stay walker@12 exit walker@13");
}

}  // namespace
}  // namespace hs
