// The advertising service of one engine: holds the provider (house ads with a window, none when headless
// or turned off) and gives it the frame's real time.
#pragma once

#include <memory>

#include "platform/ads/AdsProvider.h"
#include "platform/scene/EngineService.h"

class AdsService final : public EngineService {
public:
    explicit AdsService(std::unique_ptr<AdsProvider> provider);
    ~AdsService() override;

    // The service of the current engine; null when there is none.
    static AdsService* Current();
    // Whether engines installed from now on in this thread get house ads (the --no-ads option clears it).
    // Headless engines never do.
    static void SetEnabled(bool enabled);
    static bool Enabled();

    AdsProvider& Provider() { return *provider; }
    // Replaces the provider (tests); the old one's banner and interstitial go with it.
    void UseProvider(std::unique_ptr<AdsProvider> replacement);

    void BeginFrame() override;

private:
    std::unique_ptr<AdsProvider> provider;
};
