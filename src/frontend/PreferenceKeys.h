// Every key the game reads or writes in the preference store, with the kind of value kept under it.
#pragma once

#include <array>
#include <string_view>

namespace PreferenceKeys {

inline constexpr const char* Language = "language";        // 0 texts as written, 1 Russian
inline constexpr const char* PlayerName = "PlayerName";    // string, 3 to 20 characters
inline constexpr const char* Estr = "estr";                // hidden marker 0/1
inline constexpr const char* Gore = "gore";
inline constexpr const char* BodyDespawn = "bodyDespawn";
inline constexpr const char* Sensitivity = "sens";
inline constexpr const char* LeftShootButton = "lsb";
inline constexpr const char* Joystick = "jstick";
inline constexpr const char* TextureQuality = "TextureQ";
inline constexpr const char* ShadowQuality = "ShadowQ";
inline constexpr const char* DebrisQuality = "DebrisQ";
inline constexpr const char* FoliageQuality = "FoliageQ";
inline constexpr const char* AntiAliasing = "AntiAl";
inline constexpr const char* ColorGrading = "ColorGrd";
inline constexpr const char* Bloom = "bloom";
inline constexpr const char* FrameCounter = "fpsCount";
inline constexpr const char* MemoryDisplay = "memDisp";
inline constexpr const char* MasterServer = "masterServer";  // string, HOST or HOST:PORT of the master server
// The advertising account's identifiers; when absent, the values the Ad component was given in content.
inline constexpr const char* AdAppId = "AdAppId";
inline constexpr const char* AdBannerId = "AdBannerId";
inline constexpr const char* AdInterstitialId = "AdInterstitialId";
inline constexpr const char* AdTestDevice = "AdTestDevice";

struct KeyInfo {
    std::string_view key;
    bool isString;
};

inline constexpr std::array<KeyInfo, 22> All = {{
    {Language, false},       {PlayerName, true},     {Estr, false},           {Gore, false},
    {BodyDespawn, false},    {Sensitivity, false},   {LeftShootButton, false}, {Joystick, false},
    {TextureQuality, false}, {ShadowQuality, false}, {DebrisQuality, false},  {FoliageQuality, false},
    {AntiAliasing, false},   {ColorGrading, false},  {Bloom, false},          {FrameCounter, false},
    {MemoryDisplay, false},  {AdAppId, true},        {AdBannerId, true},      {AdInterstitialId, true},
    {AdTestDevice, true},    {MasterServer, true},
}};

}  // namespace PreferenceKeys
