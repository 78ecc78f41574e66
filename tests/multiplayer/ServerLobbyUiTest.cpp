/*
 * Checks how ServerLobbyUi derives a scene's name from a path and from an index into the build
 * list.
 */
#include <gtest/gtest.h>

#include <string>

#include "multiplayer/ServerLobbyUi.h"
#include "support/EngineFixture.h"

namespace {

// A dot in a folder does not count, so "a.b/c/Town" gives "Town".
TEST(ServerLobbyUiTest, SceneNameIsBetweenTheLastSlashAndTheLastDot) {
    const struct {
        const char* path;
        const char* name;
    } cases[] = {{"content/scenes/Harbour.json", "Harbour"},
                 {"content/scenes/Harbour.Night.json", "Harbour.Night"},
                 {"a.b/c/Town", "Town"},
                 {"Plain", "Plain"},
                 {"dir/.json", ""}};
    for (const auto& c : cases) EXPECT_EQ(ServerLobbyUi::NameFromPath(c.path), c.name) << c.path;
}

class ServerLobbyUiIndexTest : public EngineTest {};

TEST_F(ServerLobbyUiIndexTest, NameOfABuildIndex) {
    engine().Scenes().SetBuildList({"MainMenu", "Harbour.Night", "Maps/Quarry"});
    EXPECT_EQ(ServerLobbyUi::NameFromIndex(1), "Harbour.Night");
    EXPECT_EQ(ServerLobbyUi::NameFromIndex(2), "Quarry");
    // With three entries, 3 and -1 lie just outside the list; both give an empty name.
    EXPECT_EQ(ServerLobbyUi::NameFromIndex(3), "");
    EXPECT_EQ(ServerLobbyUi::NameFromIndex(-1), "");
}

}  // namespace
