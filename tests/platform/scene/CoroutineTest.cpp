/*
 * Checks when a coroutine started on a behaviour resumes and what ends it. Small routines write
 * notes into a Recorder's journal, and the tests step an engine by hand and compare the journal
 * with the order they expect. The fixture's host has already lived through one frame. Tests that
 * need a frame count from zero, or a behaviour that has not had Start yet, build a local engine
 * and put a new Recorder into it.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "support/EngineFixture.h"
#include "support/Recorder.h"

namespace {

class CoroutineTest : public EngineTest {
protected:
    Recorder* host = nullptr;
    std::shared_ptr<Journal> journal;

    void SetUp() override {
        host = CreateObject("Host")->AddComponent<Recorder>();
        host->label = "H";
        host->recordFrames = false;
        journal = host->journal;
        // This frame also leaves the frame count at 1, which StopCoroutineStopsOnlyThatOne relies
        // on when it expects frame 2. The clear below drops the Awake, OnEnable and Start notes,
        // so a test's journal begins empty.
        env.Frame(0.02f);  // past Start
        journal->clear();
    }
};

Coroutine WaitThenNote(Recorder* r, float seconds) {
    co_await WaitForSeconds(seconds);
    r->Note("resumed@" + std::to_string(Time::frameCount));
}

struct SecondsCase {
    float wait;
    float dt;
    int64_t expectedFrame;
};

// Frames of 0.3 s reach 0.9 after three and 1.2 after four, so a 1 s wait ends in frame 4. Frames
// of 0.25 s land on 1.0 in frame 4 and must not need a fifth. A wait of zero still suspends: it
// resumes in frame 1, not inside StartCoroutine.
TEST_F(CoroutineTest, SecondsWaitResumesInTheFirstFrameAtOrAfterTheTime) {
    for (SecondsCase c : {SecondsCase{1.0f, 0.3f, 4}, SecondsCase{1.0f, 0.25f, 4}, SecondsCase{1.0f, 0.1f, 10},
                          SecondsCase{0.0f, 0.5f, 1}, SecondsCase{0.05f, 1.0f, 1}}) {
        HeadlessEngine local;
        auto* r = CreateObject("R")->AddComponent<Recorder>();
        r->label = "R";
        r->recordFrames = false;
        r->StartCoroutine(WaitThenNote(r, c.wait));
        // Awake, OnEnable, Start and the resume make four entries, which ends the loop. The cap of
        // 20 frames keeps a wait that does not end from hanging the test.
        for (int i = 0; i < 20 && r->journal->size() < 4; ++i) local.Frame(c.dt);
        EXPECT_EQ(r->journal->back(), "R:resumed@" + std::to_string(c.expectedFrame))
            << "wait " << c.wait << " with frames of " << c.dt;
    }
}

Coroutine PhaseProbe(Recorder* r) {
    r->Note("start");
    co_await WaitForFixedUpdate();
    r->Note("after-fixed");
    co_await NextFrame();
    r->Note("next-frame");
    co_await WaitForEndOfFrame();
    r->Note("end-of-frame");
}

TEST_F(CoroutineTest, WaitsResumeAtTheirPhaseOfTheFrame) {
    HeadlessEngine local;
    host = CreateObject("Fresh")->AddComponent<Recorder>();
    host->label = "H";
    journal = host->journal;
    // Drops the Awake and OnEnable notes that AddComponent caused. Start comes with the first
    // frame, so H:Start lands after the routine's own H:start.
    journal->clear();
    host->StartCoroutine(PhaseProbe(host));
    EXPECT_EQ(*journal, (Journal{"H:start"})) << "a coroutine runs to its first wait inside StartCoroutine";
    local.Frame(0.02f);
    local.Frame(0.02f);
    // NextFrame resumes after the next Update pass: the same frame when awaited inside a physics step.
    EXPECT_EQ(*journal, (Journal{"H:start", "H:Start", "H:FixedUpdate", "H:after-fixed", "H:Update", "H:next-frame",
                                 "H:LateUpdate", "H:end-of-frame", "H:FixedUpdate", "H:Update", "H:LateUpdate"}));
}

// Has no end of its own; it runs until its object goes away or StopCoroutine is called on it.
Coroutine Ticker(Recorder* r) {
    for (;;) {
        co_await NextFrame();
        r->Note("tick");
    }
}

TEST_F(CoroutineTest, CoroutineStopsWithItsObject) {
    struct Case {
        const char* what;
        std::function<void(SceneObject*)> end;
    };
    for (const Case& c : {Case{"destroyed", [](SceneObject* o) { Destroy(o); }},
                          Case{"deactivated", [](SceneObject* o) { o->SetActive(false); }},
                          Case{"parent deactivated", [](SceneObject* o) { o->transform()->parent()->gameObject()->SetActive(false); }}}) {
        HeadlessEngine local;
        SceneObject* parent = CreateObject("Parent");
        SceneObject* o = CreateObject("Ticking", parent->transform());
        auto* r = o->AddComponent<Recorder>();
        r->recordFrames = false;
        r->journal->clear();
        auto handle = r->StartCoroutine(Ticker(r));
        auto journal = r->journal;  // survives the behaviour
        Ref<SceneObject> ref = o;
        // Counts the ticks alone, because the journal also receives the callbacks that the
        // object's end brings about.
        auto ticks = [&] { return std::count(journal->begin(), journal->end(), "R:tick"); };
        local.Frames(2);
        EXPECT_EQ(ticks(), 2) << c.what;
        c.end(o);
        local.Frames(3);
        EXPECT_EQ(ticks(), 2) << c.what;
        EXPECT_FALSE(handle.IsRunning()) << c.what;
        // False in the destroyed case, where o must not be touched again. Activating both parent
        // and child below undoes either of the two deactivated cases.
        if (ref) {
            // Reactivating does not bring a stopped coroutine back.
            parent->SetActive(true);
            o->SetActive(true);
            local.Frames(2);
            EXPECT_EQ(ticks(), 2) << c.what;
        }
    }
}

Coroutine Inner(Recorder* r) {
    r->Note("inner-begin");
    co_await WaitForSeconds(0.5f);
    r->Note("inner-end");
}

Coroutine Outer(Recorder* r) {
    r->Note("outer-begin");
    co_await Inner(r);
    r->Note("outer-end");
}

TEST_F(CoroutineTest, AwaitingACoroutineRunsItToCompletionFirst) {
    auto handle = host->StartCoroutine(Outer(host));
    EXPECT_EQ(*journal, (Journal{"H:outer-begin", "H:inner-begin"}));
    // 0.4 s falls short of the inner wait of 0.5 s, so neither routine has moved on. The further
    // 0.2 s passes it, and the outer routine continues once the inner one has ended.
    env.RunFor(0.4f, 0.1f);
    EXPECT_EQ(journal->size(), 2u);
    env.RunFor(0.2f, 0.1f);
    EXPECT_EQ(*journal, (Journal{"H:outer-begin", "H:inner-begin", "H:inner-end", "H:outer-end"}));
    EXPECT_FALSE(handle.IsRunning());
    EXPECT_EQ(engine().Coroutines().RunningCount(), 0u);
}

TEST_F(CoroutineTest, StopCoroutineStopsOnlyThatOne) {
    auto a = host->StartCoroutine(Ticker(host));
    auto b = host->StartCoroutine(WaitThenNote(host, 0.1f));
    host->StopCoroutine(a);
    // The 0.1 s wait ends in the first of these frames, which is the host's second, hence
    // resumed@2. A Ticker that was still running would have added its ticks to the journal.
    env.Frames(3, 0.1f);
    EXPECT_EQ(*journal, (Journal{"H:resumed@2"}));
}

}  // namespace
