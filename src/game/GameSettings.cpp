/*
 * Holds the settings as thread-local values, so each thread starts with its own copy and
 * ResetValues restores only the calling thread's. A changed starting value must be edited both
 * here and in ResetValues.
 */
#include "game/GameSettings.h"

thread_local bool GameSettings::EnableFrameCounter = false;
thread_local bool GameSettings::EnableMemoryDisplay = false;
thread_local bool GameSettings::Gore = false;
thread_local bool GameSettings::LeftShootButtonEnabled = false;
thread_local DebrisLevel GameSettings::DebrisQuality = DebrisLevel::None;
thread_local float GameSettings::SensetivityMultip = 1;
thread_local float GameSettings::BodyDespawnTime = 0;

void GameSettings::ResetValues() {
    EnableFrameCounter = false;
    EnableMemoryDisplay = false;
    Gore = false;
    LeftShootButtonEnabled = false;
    DebrisQuality = DebrisLevel::None;
    SensetivityMultip = 1;
    BodyDespawnTime = 0;
}
