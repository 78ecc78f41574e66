// The advertising provider of tests, headless runs and --no-ads: it takes every call and never has an ad.
#pragma once

#include "platform/ads/AdsProvider.h"

class NullAdsProvider final : public AdsProvider {
public:
    const char* Name() const override { return "none"; }
    void SetRequestConfiguration(const std::vector<std::string>&) override {}
    void Initialize() override {}
    void CreateBanner(const std::string&, AdPosition) override {}
    void LoadBanner(const AdRequest&) override {}
    void ShowBanner() override {}
    void HideBanner() override {}
    bool IsBannerShowing() const override { return false; }
    void CreateInterstitial(const std::string&) override {}
    void LoadInterstitial(const AdRequest&) override {}
    bool IsInterstitialLoaded() const override { return false; }
    void ShowInterstitial() override {}
    bool IsInterstitialShowing() const override { return false; }
};
