/*
 * Drives an Animator through one shared state machine and checks its states, times, events,
 * triggers and cross-fades. The fixture builds an object with a child for the clip to move, a sink
 * that records events, and an Animator running the machine. Most tests call Advance directly, so
 * that a step has an exact length; those about the frame service or destruction run engine frames
 * instead. The last test needs no engine: it feeds malformed controllers to the parser and looks
 * for the reason in the error.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/anim/AnimationEventReceiver.h"
#include "platform/anim/AnimationService.h"
#include "platform/anim/Animator.h"
#include "platform/anim/AnimatorController.h"
#include "support/EngineFixture.h"

namespace {

// A hands-like machine: an idle loop, a hit that returns by exit time, reloads, locomotion, death from any state.
const char* kHands = R"({
  "parameters": [
    {"name": "Reload", "type": "trigger"}, {"name": "Die", "type": "trigger"},
    {"name": "FullyReloaded", "type": "bool"}, {"name": "WeaponId", "type": "int", "default": 1},
    {"name": "Forward", "type": "float"}
  ],
  "defaultState": "Idle",
  "states": [
    {"name": "Idle", "tag": "Take", "loop": true,
     "clip": {"length": 1, "curves": [{"path": "Hand", "property": "position", "keys": [[0, 0, 0, 0], [1, 2, 0, 0]]}],
              "events": [{"time": 0.5, "function": "Step"}]}},
    {"name": "Hit", "length": 0.2},
    {"name": "Reload", "tag": "Reload", "length": 1, "events": [{"time": 0.5, "function": "Shell"}]},
    {"name": "ShotGunReload", "tag": "Reload", "length": 1, "events": [{"time": 0.5, "function": "Shell"}]},
    {"name": "Run", "loop": true, "length": 0.5},
    {"name": "Select", "length": 0.4},
    {"name": "Dead", "length": 2}
  ],
  "transitions": [
    {"from": "Idle", "to": "Reload", "conditions": [{"parameter": "Reload"}]},
    {"from": "Idle", "to": "Run", "conditions": [{"parameter": "Forward", "mode": "greater", "threshold": 0.5}]},
    {"from": "Idle", "to": "Select", "conditions": [{"parameter": "WeaponId", "mode": "equals", "threshold": 3}]},
    {"from": "Run", "to": "Idle", "exitTime": 0.5, "conditions": [{"parameter": "Forward", "mode": "less", "threshold": 0.5}]},
    {"from": "Hit", "to": "Idle", "exitTime": 1},
    {"from": "Reload", "to": "Idle", "exitTime": 1},
    {"from": "ShotGunReload", "to": "Idle", "exitTime": 1, "conditions": [{"parameter": "FullyReloaded"}]},
    {"from": "Any State", "to": "Dead", "conditions": [{"parameter": "Die"}]}
  ]
})";

// Parses the machine anew on each call, so one test or case cannot affect the next through a
// shared controller. A parse failure is recorded with its reason, and null is returned.
std::shared_ptr<AnimatorController> Hands() {
    std::string error;
    auto c = AnimatorController::FromJson(nlohmann::json::parse(kHands), error);
    EXPECT_TRUE(c) << error;
    return c;
}

// Counts the events it receives, as a viewmodel component would answer them.
class EventSink final : public Component, public AnimationEventReceiver {
public:
    std::vector<std::string> calls;
    // Looked up when the event arrives, so a test can set it after Awake has registered the
    // handler. Empty means the event is just counted.
    std::function<void()> onShell;

protected:
    void Awake() override {
        RegisterAnimationEvent("Shell", [this] {
            // Recorded before the hook runs, because the hook may switch state or destroy this
            // very object.
            calls.push_back("Shell");
            if (onShell) onShell();
        });
        RegisterAnimationEvent("Step", [this] { calls.push_back("Step"); });
    }
};

class AnimatorTest : public EngineTest {
protected:
    SceneObject* body = nullptr;
    Transform* hand = nullptr;
    Animator* anim = nullptr;
    EventSink* sink = nullptr;

    void SetUp() override {
        body = CreateObject("Hands");
        // The child must be called Hand: the Idle clip finds it by that path.
        hand = CreateObject("Hand", body->transform())->transform();
        sink = body->AddComponent<EventSink>();
        anim = body->AddComponent<Animator>();
        anim->controller = Hands();
    }
    int Count(const std::string& fn) const { return static_cast<int>(std::count(sink->calls.begin(), sink->calls.end(), fn)); }
};

// One row of the table: act changes the machine, one step of the given seconds follows, and the
// state and its normalised time are compared. The time is in passes of the state reached, so 0.1 s
// in Select, 0.4 s long, is 0.25.
struct MachineCase {
    const char* name;
    std::function<void(Animator&)> act;  // runs before the advance
    float seconds;
    const char* state;
    float normalizedTime;
};

TEST_F(AnimatorTest, StateMachineTable) {
    const std::vector<MachineCase> cases = {
        {"default state loops, integer part counts passes", nullptr, 2.5f, "Idle", 2.5f},
        {"trigger starts reload at once", [](Animator& a) { a.SetTrigger("Reload"); }, 0.3f, "Reload", 0.3f},
        {"exit time returns and carries the overshoot", [](Animator& a) { a.Play("Hit", 0, 0); }, 0.25f, "Idle", 0.05f},
        {"any-state trigger", [](Animator& a) { a.Play("Run", 0, 0); a.SetFloat("Forward", 1); a.SetTrigger("Die"); },
         0.5f, "Dead", 0.25f},
        {"float condition", [](Animator& a) { a.SetFloat("Forward", 0.8f); }, 0.1f, "Run", 0.2f},
        {"looping exit time waits for its crossing", [](Animator& a) { a.SetFloat("Forward", 1); a.Play("Run", 0, 0.6f); a.SetFloat("Forward", 0); },
         0.5f, "Idle", 0.05f},
        {"integer equals", [](Animator& a) { a.SetInteger("WeaponId", 3); }, 0.1f, "Select", 0.25f},
        {"non-looping state grows past 1", [](Animator& a) { a.Play("Dead", 0, 0); }, 5, "Dead", 2.5f},
        {"exit time with an unmet condition holds", [](Animator& a) { a.Play("ShotGunReload", 0, 0.1f); }, 1.4f,
         "ShotGunReload", 1.5f},
        {"exit time once the condition holds", [](Animator& a) { a.Play("ShotGunReload", 0, 1.5f); a.SetBool("FullyReloaded", true); },
         0.1f, "Idle", 0.1f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        anim->controller = nullptr;  // a fresh runtime for each case
        anim->controller = Hands();
        // A step of no length adds no time, so the expected values count from act alone.
        anim->Advance(0);
        // The first row has no action and stays in the default state.
        if (c.act) c.act(*anim);
        anim->Advance(c.seconds);
        auto info = anim->GetCurrentAnimatorStateInfo(0);
        EXPECT_TRUE(info.IsName(c.state)) << "in " << info.name;
        EXPECT_NEAR(info.normalizedTime, c.normalizedTime, 1e-4f);
    }
}

TEST_F(AnimatorTest, PlayFromNormalisedTimeIsReportedAtOnceAndTagsMatch) {
    // No step is taken after Play: code that asks for the state in the same frame must already see
    // the new one. The name matches with the layer in front as well as without it.
    anim->Play("Reload", 0, 0.8f);
    auto info = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsTag("Reload"));
    EXPECT_FALSE(info.IsTag("Take"));
    EXPECT_TRUE(info.IsName("Base Layer.Reload"));
    EXPECT_FLOAT_EQ(info.normalizedTime, 0.8f);
    // Without a time, playing the state already playing keeps its time.
    anim->Play("Reload");
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.8f);
    anim->Play("Reload", 0, 0);
    EXPECT_FLOAT_EQ(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.0f);
}

TEST_F(AnimatorTest, EventsFireOncePerCrossingAndAgainAfterReplayFromPointOne) {
    // ShotGunReload is used because FullyReloaded stays false, so the state holds past its end and
    // no transition interferes with the count.
    anim->Play("ShotGunReload", 0, 0);
    for (int i = 0; i < 10; ++i) anim->Advance(0.1f);  // to 1.0, crossing 0.5 once
    anim->Advance(0.5f);                               // held past the end: no second pass
    EXPECT_EQ(Count("Shell"), 1);
    anim->Play("ShotGunReload", 0, 0.1f);
    // From 0.1 to 0.55, over the event at 0.5; the next step goes on to 0.85 and meets nothing.
    anim->Advance(0.45f);
    EXPECT_EQ(Count("Shell"), 2);
    anim->Advance(0.3f);
    EXPECT_EQ(Count("Shell"), 2);
    // Jumping over the event time does not fire it.
    anim->Play("ShotGunReload", 0, 0.6f);
    anim->Advance(0.2f);
    EXPECT_EQ(Count("Shell"), 2);
}

TEST_F(AnimatorTest, LoopingEventsFireEveryPassEvenWithinOneLongStep) {
    anim->Play("Idle", 0, 0);
    // From 0 to 3.2 the event time is passed at 0.5, 1.5 and 2.5.
    anim->Advance(3.2f);
    EXPECT_EQ(Count("Step"), 3);
    anim->Advance(0.3f);  // 3.5: this pass's event is exactly on the boundary of the next step
    EXPECT_EQ(Count("Step"), 3);
    // A step includes its start time but not its end time. The event at 3.5 therefore belongs to
    // this step and not to the one that stopped there, and two adjoining steps cannot both fire
    // it.
    anim->Advance(0.01f);
    EXPECT_EQ(Count("Step"), 4);
}

TEST_F(AnimatorTest, AnEventThatPlaysAnotherStateStopsTheRestOfThePass) {
    // The hook runs in the middle of the step, at 0.5 s of 0.6 s. The remaining 0.1 s must be
    // spent in Hit, not in Reload.
    sink->onShell = [this] { anim->Play("Hit", 0, 0); };
    anim->Play("Reload", 0, 0);
    anim->Advance(0.6f);
    auto info = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Hit"));
    EXPECT_NEAR(info.normalizedTime, 0.5f, 1e-4f);  // the 0.1 s after the event, of 0.2 s
    EXPECT_EQ(Count("Shell"), 1);
}

TEST_F(AnimatorTest, AnEventThatDestroysItsObjectEndsTheStepSafely) {
    // A raw pointer would dangle once the object is gone, whereas the handle turns false and can
    // be tested.
    Ref<Animator> handle = anim;
    sink->onShell = [this] { Destroy(body); };
    anim->Play("Reload", 0, 0);
    // Twelve frames of 0.05 s make 0.6 s, so the event at 0.5 s destroys the object and further
    // frames still run after it. The service must have dropped the animator by the end.
    env.Frames(12, 0.05f);
    EXPECT_FALSE(handle);
    env.Frame(0.05f);
    EXPECT_EQ(engine().GetService<AnimationService>()->Count(), 0u);
}

TEST_F(AnimatorTest, EventWithoutReceiverWarnsOnce) {
    // With the sink gone, both runs to 0.7 s pass the event at 0.5 s with nothing to take it, yet
    // the log holds one warning.
    Destroy(sink);
    anim->Play("Reload", 0, 0);
    anim->Advance(0.7f);
    anim->Play("Reload", 0, 0);
    anim->Advance(0.7f);
    EXPECT_EQ(log().Count("event 'Shell'"), 1u);
}

TEST_F(AnimatorTest, ClipMovesChildByPathThroughTheFrameService) {
    ASSERT_NE(engine().GetService<AnimationService>(), nullptr);
    // Advance is not called here: the engine frame has to reach the animator by itself. The clip
    // moves the hand from 0 to 2 in 1 s, so 0.25 s gives 0.5.
    env.Frame(0.25f);
    EXPECT_NEAR(hand->localPosition().x, 0.5f, 1e-4f);
    env.Frame(0.25f);
    EXPECT_NEAR(hand->localPosition().x, 1.0f, 1e-4f);
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
    // A disabled animator holds still.
    anim->SetEnabled(false);
    env.Frame(0.25f);
    EXPECT_NEAR(anim->GetCurrentAnimatorStateInfo(0).normalizedTime, 0.5f, 1e-4f);
}

TEST_F(AnimatorTest, TriggersStayUntilConsumedOrReset) {
    anim->Play("Hit", 0, 0);
    anim->SetTrigger("Reload");
    anim->Advance(0.1f);  // Hit has no trigger transition: the trigger waits
    EXPECT_TRUE(anim->GetBool("Reload"));
    // Hit ends at 0.2 s and Idle leaves for Reload on this trigger. Were it still set, the machine
    // would not be found in Idle after the next steps.
    anim->ResetTrigger("Reload");
    anim->Advance(0.2f);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    anim->Advance(0.1f);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST_F(AnimatorTest, CrossFadeReportsSourceUntilDoneAndBlendsThePose) {
    std::string error;
    auto json = nlohmann::json::parse(kHands);
    // Index 0 is the transition from Idle to Reload, so this depends on the order of the
    // transitions in kHands.
    json["transitions"][0]["duration"] = 0.2;
    anim->controller = AnimatorController::FromJson(json, error);
    ASSERT_TRUE(anim->controller) << error;
    anim->Advance(0.5f);
    anim->SetTrigger("Reload");
    // 0.1 s is half of the 0.2 s fade: the source is still the current state and the target is
    // reported as the next one.
    anim->Advance(0.1f);
    EXPECT_TRUE(anim->IsInTransition(0));
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
    EXPECT_TRUE(anim->GetNextAnimatorStateInfo(0).IsName("Reload"));
    anim->Advance(0.15f);
    EXPECT_FALSE(anim->IsInTransition(0));
    auto info = anim->GetCurrentAnimatorStateInfo(0);
    EXPECT_TRUE(info.IsName("Reload"));
    // The target's time runs from the start of the fade, not from its end: 0.1 s and 0.15 s make
    // 0.25 of a 1 s state.
    EXPECT_NEAR(info.normalizedTime, 0.25f, 1e-4f);
}

TEST_F(AnimatorTest, UnknownNamesWarnOnceAndChangeNothing) {
    // Repeated to show that each mistake is logged once, not on every call as it would be from
    // code that runs each frame.
    for (int i = 0; i < 3; ++i) {
        anim->SetTrigger("Nope");
        anim->Play("Nowhere", 0, 0);
        anim->SetFloat("WeaponId", 2);  // an integer parameter
    }
    EXPECT_EQ(log().Count("'Nope' does not exist"), 1u);
    EXPECT_EQ(log().Count("no state 'Nowhere'"), 1u);
    EXPECT_EQ(log().Count("'WeaponId' has another type"), 1u);
    EXPECT_EQ(anim->GetInteger("WeaponId"), 1);
    EXPECT_TRUE(anim->GetCurrentAnimatorStateInfo(0).IsName("Idle"));
}

TEST(AnimatorControllerTest, MalformedControllersAreRefusedWithTheReason) {
    struct Bad {
        const char* json;
        const char* reason;
    };
    // Every text is valid JSON, so the refusal comes from the controller's own checks. A
    // transition with neither exit time nor conditions is among them, as nothing would say when to
    // take it.
    const std::vector<Bad> cases = {
        {R"([])", "JSON object"},
        {R"({"states": []})", "at least one state"},
        {R"({"states": [{"name": "A"}, {"name": "A"}]})", "two states named 'A'"},
        {R"({"states": [{"name": "A", "length": 0}]})", "length"},
        {R"({"states": [{"name": "A"}], "defaultState": "B"})", "no default state 'B'"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "B", "exitTime": 1}]})", "no state 'B'"},
        {R"({"states": [{"name": "A"}], "transitions": [{"from": "A", "to": "A"}]})", "exitTime"},
        {R"({"parameters": [{"name": "F"}], "states": [{"name": "A"}],
             "transitions": [{"from": "A", "to": "A", "conditions": [{"parameter": "F", "mode": "if"}]}]})", "does not suit"},
        {R"({"parameters": [{"name": "T", "type": "list"}], "states": [{"name": "A"}]})", "type"},
        {R"({"states": [{"name": "A", "clip": {"curves": [{"property": "position", "keys": [[1, 0, 0, 0], [0, 1, 1, 1]]}]}}]})", "time order"},
        {R"({"states": [{"name": "A", "clip": {"curves": [{"property": "colour", "keys": [[0, 0, 0, 0]]}]}}]})", "property"},
        {R"({"states": [{"name": "A", "clip": 5}]})", "clip"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        std::string error;
        auto parsed = nlohmann::json::parse(c.json);
        EXPECT_EQ(AnimatorController::FromJson(parsed, error), nullptr);
        // Matches a fragment, so the wording around it may change while the reason must remain.
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}

}  // namespace
