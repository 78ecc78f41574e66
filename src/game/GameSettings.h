// The settings values the game reads while it plays. The settings screen writes them; they outlive scenes.
#pragma once

// How much of a deleted plate stays behind as debris.
enum class DebrisLevel : int { None = 0, Reduced = 1, Full = 2 };

struct GameSettings {
    static thread_local bool EnableFrameCounter;
    static thread_local bool EnableMemoryDisplay;
    static thread_local bool Gore;
    static thread_local bool LeftShootButtonEnabled;
    static thread_local DebrisLevel DebrisQuality;
    static thread_local float SensetivityMultip;  // look-sensitivity multiplier
    static thread_local float BodyDespawnTime;    // seconds; 0 or less keeps bodies

    // The starting values (a fresh peer, tests).
    static void ResetValues();
};
