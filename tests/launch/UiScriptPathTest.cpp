// Paths of interface scripts: a list's rows share one name, so "Name[N]" picks the N-th of them.
#include <gtest/gtest.h>

#include <string>

#include "launch/UiScript.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Transform.h"
#include "support/EngineFixture.h"

namespace {

// Builds Lobby/PlayerList with three children that are all named "Row", each holding a "Button",
// so a name alone cannot tell the rows apart.
class UiScriptPathTest : public EngineTest {
protected:
    SceneObject* list = nullptr;
    SceneObject* rows[3] = {};
    void SetUp() override {
        list = CreateObject("PlayerList", CreateObject("Lobby")->transform());
        // The loop variable is a reference to the pointer, so each new row is stored in the array
        // in creation order.
        for (SceneObject*& row : rows) {
            row = CreateObject("Row", list->transform());
            CreateObject("Button", row->transform());
        }
    }
};

TEST_F(UiScriptPathTest, AnIndexPicksTheNthChildOfThatName) {
    struct Case {
        std::string path;
        SceneObject* expected;
    } cases[] = {
        {"Lobby/PlayerList/Row", rows[0]},
        {"Lobby/PlayerList/Row[1]", rows[0]},
        {"Lobby/PlayerList/Row[3]", rows[2]},
        {"Lobby/PlayerList/Row[2]/Button", rows[1]->transform()->Find("Button")->gameObject()},
        {"Lobby/PlayerList/Row[4]", nullptr},
        {"Lobby/PlayerList/Row[0]", nullptr},
        {"Lobby/PlayerList/Row[x]", nullptr},
        {"Lobby/PlayerList/Row[", nullptr},
    };
    // Indices count from 1 and a missing index means the first row. Zero, a number past the last
    // row, a non-number and an unclosed bracket all give null.
    for (const Case& c : cases) EXPECT_EQ(UiScript::Resolve(c.path), c.expected) << c.path;
}

TEST_F(UiScriptPathTest, AnIndexSkipsRowsThatAreGone) {
    // No frame runs after the destruction, so the lookup itself has to pass over the destroyed
    // row, and Row[1] becomes the former second one.
    Destroy(rows[0]);
    EXPECT_EQ(UiScript::Resolve("Lobby/PlayerList/Row[1]"), rows[1]);
    EXPECT_EQ(UiScript::Resolve("Lobby/PlayerList/Row[2]"), rows[2]);
}

}  // namespace
