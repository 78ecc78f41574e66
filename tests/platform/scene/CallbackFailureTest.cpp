#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "support/Recorder.h"

namespace {

// Throws from the callback it is told to; writes every callback it reaches into its journal.
class Thrower : public Recorder {
public:
    std::string failIn;

protected:
    void Fail(const char* callback) {
        Note(callback);
        if (failIn == callback) throw std::runtime_error(std::string("boom in ") + callback);
    }
    void Awake() override { Fail("Awake"); }
    void OnEnable() override { Fail("OnEnable"); }
    void Start() override { Fail("Start"); }
    void FixedUpdate() override { Fail("FixedUpdate"); }
    void Update() override { Fail("Update"); }
    void LateUpdate() override { Fail("LateUpdate"); }
    void OnDisable() override { Fail("OnDisable"); }
    void OnDestroy() override { Fail("OnDestroy"); }
};

Coroutine FailAfterAFrame() {
    co_await NextFrame{};
    throw std::runtime_error("boom in the routine");
}

struct FailureCase {
    const char* name;
    const char* callback;  // where the thrower fails
    // What makes the engine call it, after the thrower's first frame.
    std::function<void(HeadlessEngine&, SceneObject&, Thrower&)> reach;
    const char* logged;     // the one error line it must leave
    const char* stillRuns;  // a later callback that must still run; null for none
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class CallbackFailureTest : public EngineTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(CallbackFailureTest, TheLogNamesTheCallbackThatFailedAndTheGameGoesOn) {
    const FailureCase& c = GetParam();
    SceneObject* object = CreateObject("Victim");
    object->SetActive(false);  // so that the failing callback is known before Awake
    auto* thrower = object->AddComponent<Thrower>();
    thrower->label = "T";
    thrower->failIn = c.callback;
    object->SetActive(true);
    env.Frame(0.02f);
    std::shared_ptr<Journal> journal = thrower->journal;  // outlives a destroyed thrower
    c.reach(env, *object, *thrower);

    std::vector<std::string> errors;
    for (const LogLine& line : log().Lines())
        if (line.level == LogLevel::Error) errors.push_back(line.text);
    EXPECT_EQ(errors, std::vector<std::string>{c.logged}) << "one failure, logged once under its own name";
    if (c.stillRuns) {
        EXPECT_NE(std::find(journal->begin(), journal->end(), std::string("T:") + c.stillRuns), journal->end())
            << c.stillRuns << " must still run after the failure";
    }

    // The engine goes on stepping and other objects are unharmed.
    auto* bystander = CreateObject("Bystander")->AddComponent<Recorder>();
    bystander->label = "B";
    env.Frame(0.02f);
    EXPECT_NE(std::find(bystander->journal->begin(), bystander->journal->end(), "B:Update"), bystander->journal->end());
}

void Nothing(HeadlessEngine&, SceneObject&, Thrower&) {}

INSTANTIATE_TEST_SUITE_P(
    Table, CallbackFailureTest,
    ::testing::Values(
        FailureCase{"Awake", "Awake", Nothing, "Awake failed: boom in Awake", "OnEnable"},
        FailureCase{"OnEnable", "OnEnable", Nothing, "OnEnable failed: boom in OnEnable", "Start"},
        FailureCase{"Start", "Start", Nothing, "Start failed: boom in Start", "Update"},
        FailureCase{"FixedUpdate", "FixedUpdate", Nothing, "FixedUpdate failed: boom in FixedUpdate", "Update"},
        FailureCase{"Update", "Update", Nothing, "Update failed: boom in Update", "LateUpdate"},
        FailureCase{"LateUpdate", "LateUpdate", Nothing, "LateUpdate failed: boom in LateUpdate", nullptr},
        // Switched off while its object stays active: OnDisable, although the object's activity did not change.
        FailureCase{"OnDisableBySwitchingOff", "OnDisable",
                    [](HeadlessEngine&, SceneObject&, Thrower& t) { t.SetEnabled(false); },
                    "OnDisable failed: boom in OnDisable", nullptr},
        FailureCase{"OnDisableByDeactivating", "OnDisable",
                    [](HeadlessEngine&, SceneObject& o, Thrower&) { o.SetActive(false); },
                    "OnDisable failed: boom in OnDisable", nullptr},
        // A failing OnDisable on the way out still lets OnDestroy run.
        FailureCase{"OnDisableOnTheWayOut", "OnDisable",
                    [](HeadlessEngine& env, SceneObject& o, Thrower&) {
                        Destroy(&o);
                        env.Frame(0.02f);
                    },
                    "OnDisable failed: boom in OnDisable", "OnDestroy"},
        FailureCase{"OnDestroy", "OnDestroy",
                    [](HeadlessEngine& env, SceneObject& o, Thrower&) {
                        Destroy(&o);
                        env.Frame(0.02f);
                    },
                    "OnDestroy failed: boom in OnDestroy", nullptr},
        FailureCase{"Coroutine", "routine",
                    [](HeadlessEngine& env, SceneObject&, Thrower& t) {
                        t.StartCoroutine(FailAfterAFrame());
                        env.Frame(0.02f);
                    },
                    "Coroutine failed: boom in the routine", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
