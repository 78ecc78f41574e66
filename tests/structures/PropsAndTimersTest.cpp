/*
 * Checks the small components that act on props and structures by themselves: breaking at damage,
 * expiring after a time, registering at creation, and the collider shape chosen for moving bodies.
 * Several tests add a component to an inactive object, set its fields and only then activate it,
 * so that it starts with its settings in place. Time passes only through the frames a test runs,
 * which makes expiry exact to the frame.
 */
#include <gtest/gtest.h>

#include "platform/content/ObjectCloner.h"
#include "platform/content/Template.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/LODGroup.h"
#include "structures/Damagable.h"
#include "structures/DestroyTimer.h"
#include "structures/DynamicStructure.h"
#include "structures/PropBreakable.h"
#include "structures/StructureFixture.h"

namespace {

class PropsAndTimersTest : public StructureTest {};

TEST_F(PropsAndTimersTest, APropBreaksIntoItsBrokenVersionAtTheFirstDamage) {
    // The template owns its one object, Shards, which is also its root. Breaking the bottle must
    // yield a findable object of that name.
    auto broken = std::make_shared<Template>();
    broken->objects.push_back(std::make_unique<SceneObject>("Shards"));
    ObjectCloner::MarkPrototype(broken->Root());

    SceneObject* bottle = CreateObject("Bottle");
    bottle->SetActive(false);
    auto* damagable = bottle->AddComponent<Damagable>();
    auto* prop = bottle->AddComponent<PropBreakable>();
    prop->BrokenProp = broken;
    bottle->SetActive(true);
    bottle->transform()->SetPosition(Vector3(1, 2, 3));
    bottle->transform()->SetLocalScale(Vector3(2, 2, 2));
    Ref<SceneObject> ref = bottle;

    // The damage goes in through Damagable and reaches PropBreakable on the same object. An empty
    // hit and 0.01 are enough, and the bottle is gone when the call returns, with no frame in
    // between.
    damagable->Damage(RaycastHit{}, 0.01f, 0.0f, nullptr);
    EXPECT_FALSE(ref);
    SceneObject* shards = engine().Find("Shards");
    ASSERT_NE(shards, nullptr);
    EXPECT_EQ(shards->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(shards->transform()->localScale(), Vector3(2, 2, 2));

    // The same route with far more damage but BrokenProp left unset.
    SceneObject* sturdy = CreateObject("Sturdy");
    auto* d2 = sturdy->AddComponent<Damagable>();
    sturdy->AddComponent<PropBreakable>();
    d2->Damage(RaycastHit{}, 5, 5, nullptr);
    EXPECT_TRUE(Ref<SceneObject>(sturdy)) << "without a broken version it survives";
}

TEST_F(PropsAndTimersTest, TimersRemoveHideOrPauseAtExpiry) {
    SceneObject* removed = CreateObject("Removed");
    removed->AddComponent<DestroyTimer>()->seconds = 1;
    SceneObject* hidden = CreateObject("Hidden");
    auto* hide = hidden->AddComponent<DestroyTimer>();
    hide->seconds = 1;
    hide->Disable = true;
    SceneObject* held = CreateObject("Held");
    auto* hold = held->AddComponent<DestroyTimer>();
    hold->seconds = 1;
    // Paused before its first frame, so the later checks show what a pause holds back.
    hold->Pause();
    SceneObject* selfRemoving = CreateObject("Untimed");
    Ref<DestroyTimer> untimed = selfRemoving->AddComponent<DestroyTimer>();
    untimed->seconds = -1;
    // The raw pointers dangle once the objects are destroyed; these references turn false instead.
    Ref<SceneObject> removedRef = removed, heldRef = held;

    // Steps of 0.25 add up to exactly 1 in binary, so rounding cannot move the expiry to another
    // frame.
    env.Frame(0.25f);
    EXPECT_FALSE(untimed) << "seconds -1 removes the timer in its first frame";
    EXPECT_TRUE(selfRemoving->IsAlive());
    env.Frames(3, 0.25f);  // elapsed reaches 1 in the fourth frame; the fifth acts
    EXPECT_TRUE(removedRef);
    env.Frame(0.25f);
    EXPECT_FALSE(removedRef);
    EXPECT_FALSE(hidden->activeSelf());
    EXPECT_TRUE(heldRef && held->activeSelf()) << "paused past its time";
    // One frame of 0.25 is enough to remove it, although its period is 1: the clock ran on during
    // the pause and only the action was held.
    hold->Resume();
    env.Frame(0.25f);
    EXPECT_FALSE(heldRef);

    hidden->SetActive(true);  // shown again by its owner: hidden after another full period
    env.Frames(4, 0.25f);
    EXPECT_TRUE(hidden->activeSelf());
    env.Frame(0.25f);
    EXPECT_FALSE(hidden->activeSelf());
}

TEST_F(PropsAndTimersTest, DynamicStructuresRegisterThemselvesOnceAndLodsFollowTheSettings) {
    DestructionManager* m = MakeManager();
    m->UseLods = false;
    SceneObject* root = MakeWall("Dyn", Vector3::zero, 1, 2, brick);
    // MakeWall returns an active object, so it is switched off while the component is added;
    // registration then happens on activation, without a call to InitStructure.
    root->SetActive(false);
    root->AddComponent<DynamicStructure>()->IgnoreLod = true;
    root->SetActive(true);
    ASSERT_NE(DestructionManager::FindStructure(root), nullptr) << "registered at its creation";
    EXPECT_EQ(root->GetComponent<LODGroup>(), nullptr) << "no LOD group with UseLods clear";
    // The log must be checked before the explicit InitStructure below, which writes the very
    // message that is expected to be absent here.
    DestructionManager::ReloadAllStructures();
    EXPECT_FALSE(log().Contains("Structure is already initialized")) << "reloading skips dynamic structures";
    m->InitStructure(root);
    EXPECT_TRUE(log().Contains("Structure is already initialized", LogLevel::Error));
}

TEST_F(PropsAndTimersTest, MovingBodiesGetConvexCollidersAndKinematicOnesKeepTheirShape) {
    MakeManager();
    for (bool kinematic : {false, true}) {
        SceneObject* root = MakeWall(kinematic ? "Lift" : "Cart", Vector3(0, 5, 0), 1, 1, wood);
        // The body is added before InitStructure, where the collider is made to suit it: Cart is
        // not kinematic and gets a convex one, Lift is kinematic and does not.
        root->AddComponent<Rigidbody>()->isKinematic = kinematic;
        DestructionManager::instance->InitStructure(root);
        EXPECT_EQ(DestructionManager::FindStructure(root)->meshCollider->convex, !kinematic);
    }
}

}  // namespace
