/*
 * Checks which callbacks a behaviour receives, in which order, and what creation, deactivation,
 * destruction and copying do to them. Recorders are mostly added to inactive objects, so that
 * label and journal are in place before Awake; activating the object then starts the sequence.
 * Recorders that share the fixture's journal show the order across several objects. Awake,
 * OnEnable and the end of a handle take effect inside the call that causes them, while Start,
 * OnDisable after a Destroy, and OnDestroy wait for a frame.
 */
#include <gtest/gtest.h>

#include "support/EngineFixture.h"
#include "support/Recorder.h"

namespace {

class LifecycleTest : public EngineTest {
protected:
    // One list for several recorders, so a comparison also proves the order between objects.
    std::shared_ptr<Journal> journal = std::make_shared<Journal>();

    Recorder* Make(const std::string& label, SceneObject* on = nullptr) {
        SceneObject* o = on ? on : CreateObject(label);
        auto* r = o->AddComponent<Recorder>();
        return r;
    }
    // Adds a recorder that shares the test journal; set before Awake by building on an inactive object.
    Recorder* MakeInactive(const std::string& label, SceneObject*& object) {
        object = CreateObject(label);
        // Must come before AddComponent: on an active object Awake would run inside that call and
        // write into the recorder's own journal under its default label.
        object->SetActive(false);
        auto* r = object->AddComponent<Recorder>();
        r->label = label;
        r->journal = journal;
        return r;
    }
};

TEST_F(LifecycleTest, CallbacksRunInFrameOrder) {
    SceneObject* o;
    MakeInactive("A", o);
    o->SetActive(true);
    env.Frame(0.06f);  // three physics steps of 0.02 s
    // SetActive causes the first two entries and the frame the rest. Start comes before the first
    // physics step, not just before Update.
    EXPECT_EQ(*journal, (Journal{"A:Awake", "A:OnEnable", "A:Start", "A:FixedUpdate", "A:FixedUpdate",
                                 "A:FixedUpdate", "A:Update", "A:LateUpdate"}));
}

TEST_F(LifecycleTest, InactiveObjectsAndDisabledBehavioursGetNothing) {
    SceneObject* parent;
    MakeInactive("P", parent);
    SceneObject* child = CreateObject("C", parent->transform());
    auto* c = child->AddComponent<Recorder>();
    c->label = "C";
    c->journal = journal;
    env.Frames(3);
    EXPECT_TRUE(journal->empty()) << "an inactive parent keeps its whole subtree asleep";

    // A disabled behaviour is awoken with its object but gets no OnEnable, Start or updates.
    c->SetEnabled(false);
    // Wakes the parent before the child. C gets Awake although it is disabled, because Awake
    // depends on the object's activity and not on the behaviour's switch.
    parent->SetActive(true);
    env.Frame();
    EXPECT_EQ(*journal, (Journal{"P:Awake", "P:OnEnable", "C:Awake", "P:Start", "P:FixedUpdate", "P:FixedUpdate",
                                 "P:FixedUpdate", "P:Update", "P:LateUpdate"}));
    journal->clear();
    c->SetEnabled(true);
    // OnEnable runs inside SetEnabled, while Start waits for the next frame and runs there before
    // the first FixedUpdate. From then on a phase finishes for both objects before the next phase
    // begins.
    EXPECT_EQ(*journal, (Journal{"C:OnEnable"}));
    env.Frame(0.02f);
    EXPECT_EQ(*journal, (Journal{"C:OnEnable", "C:Start", "P:FixedUpdate", "C:FixedUpdate", "P:Update", "C:Update",
                                 "P:LateUpdate", "C:LateUpdate"}));
}

TEST_F(LifecycleTest, DeactivationCallsOnDisableOnceAndStopsUpdates) {
    SceneObject* o;
    MakeInactive("A", o);
    o->SetActive(true);
    env.Frame(0.02f);
    journal->clear();
    o->SetActive(false);
    // The second call changes nothing and so must not cause another OnDisable.
    o->SetActive(false);
    env.Frames(2, 0.02f);
    EXPECT_EQ(*journal, (Journal{"A:OnDisable"}));
    journal->clear();
    o->SetActive(true);  // Awake and Start never run twice
    env.Frame(0.02f);
    EXPECT_EQ(*journal, (Journal{"A:OnEnable", "A:FixedUpdate", "A:Update", "A:LateUpdate"}));
}

TEST_F(LifecycleTest, ObjectDestroyedMidLoopIsSkippedWithItsChildren) {
    SceneObject *a, *b, *c;
    auto* ra = MakeInactive("A", a);
    MakeInactive("B", b);
    MakeInactive("C", c);
    c->transform()->SetParent(b->transform());
    for (auto* o : {a, b, c}) o->SetActive(true);
    // Keeps the ordinary frame callbacks out of the journal, so what remains after the clear is
    // the end of B and C.
    for (auto* o : {a, b, c}) o->GetComponent<Recorder>()->recordFrames = false;
    env.Frame(0.02f);
    journal->clear();

    Ref<SceneObject> refB = b, refC = c;
    // A updates before B and C, so both are destroyed before their turn in the same pass. The hook
    // holds the test's locals by reference and may run only while this body does.
    ra->onUpdate = [&](Recorder&) {
        Destroy(b);
        EXPECT_FALSE(refB) << "handles go false at once";
        EXPECT_FALSE(refC) << "children die with their parent";
        EXPECT_EQ(engine().Find("C"), nullptr) << "dead objects leave every query at once";
    };
    // Would leave a note if either dead object were still updated.
    for (auto* o : {b, c}) o->GetComponent<Recorder>()->onUpdate = [](Recorder& r) { r.Note("Update"); };
    env.Frame(0.02f);
    EXPECT_EQ(*journal, (Journal{"B:OnDisable", "B:OnDestroy", "C:OnDisable", "C:OnDestroy"}))
        << "B and C skip the rest of the frame and get OnDisable/OnDestroy at its end";
    EXPECT_EQ(engine().LiveObjectCount(), 1u);
}

TEST_F(LifecycleTest, DestroyingAComponentLeavesTheObject) {
    SceneObject* o;
    auto* r = MakeInactive("A", o);
    o->SetActive(true);
    Ref<Recorder> ref = r;
    Destroy(r);
    EXPECT_FALSE(ref);
    EXPECT_EQ(o->GetComponent<Recorder>(), nullptr);
    env.Frame(0.02f);
    // No A:Start, since the component was destroyed before its first frame. Its OnDisable and
    // OnDestroy are still owed and come with that frame.
    EXPECT_EQ(*journal, (Journal{"A:Awake", "A:OnEnable", "A:OnDisable", "A:OnDestroy"}));
    EXPECT_TRUE(o->IsAlive());
}

TEST_F(LifecycleTest, DelayedDestroyHappensInTheFirstFrameAtOrAfterTheDelay) {
    SceneObject* o = CreateObject("Timed");
    Ref<SceneObject> ref = o;
    // The delay is measured in game time: three frames of 0.3 s are too short for 1 s, and the
    // fourth passes it.
    Destroy(o, 1.0f);
    env.Frames(3, 0.3f);  // t = 0.9
    EXPECT_TRUE(ref);
    env.Frame(0.3f);  // t = 1.2
    EXPECT_FALSE(ref);
}

TEST_F(LifecycleTest, InstantiateRunsAwakeAndOnEnableInsideTheCallAndStartBeforeFirstUpdate) {
    SceneObject* original;
    auto* r = MakeInactive("T", original);
    r->recordFrames = false;
    r->count = 7;
    SceneObject* child = CreateObject("Child", original->transform());
    // Points at a child inside the hierarchy to be copied, so the copy's reference has to lead to
    // its own child and not to this one.
    r->target = child;
    original->SetActive(true);

    SceneObject* copy = Instantiate(*original, Vector3(1, 2, 3), Quaternion::identity);
    ASSERT_NE(copy, nullptr);
    auto* rc = copy->GetComponent<Recorder>();
    ASSERT_NE(rc, nullptr);
    EXPECT_EQ(rc->count, 7) << "registered fields are copied";
    // The entries already carry the label T, so the registered fields are filled in before Awake
    // runs on the copy.
    EXPECT_EQ(*rc->journal, (Journal{"T:Awake", "T:OnEnable"})) << "unregistered state is not shared";
    EXPECT_EQ(rc->target.get(), copy->transform()->Find("Child")->gameObject())
        << "references inside the copied hierarchy point into the copy";
    EXPECT_EQ(copy->transform()->position(), Vector3(1, 2, 3));

    rc->label = "Copy";
    rc->recordFrames = false;
    rc->onUpdate = [](Recorder& self) { self.Note("Update"); };
    env.Frame(0.02f);
    EXPECT_EQ(*rc->journal, (Journal{"T:Awake", "T:OnEnable", "Copy:Start", "Copy:Update"}));
}

}  // namespace
