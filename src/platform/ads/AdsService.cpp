/*
 * Installs the advertising service into an engine and chooses its provider at that moment. The
 * provider is then driven once per frame through BeginFrame, and callers reach it through
 * Current().
 */
#include "platform/ads/AdsService.h"

#include "platform/ads/NullAdsProvider.h"
#include "platform/ads/house/HouseAdsProvider.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Time.h"

namespace {
thread_local bool enabled = true;
}  // namespace

// After the UI, so that a close button pressed this frame has been routed before the provider looks.
static const bool registered = (Engine::RegisterServiceInstaller(950, "ads", [](Engine& e) {
                                    std::unique_ptr<AdsProvider> provider;
                                    // The choice is made once per engine, so a later SetEnabled
                                    // leaves this engine's provider as it is.
                                    if (e.IsHeadless() || !enabled) provider = std::make_unique<NullAdsProvider>();
                                    else provider = std::make_unique<HouseAdsProvider>();
                                    e.AddService(std::make_unique<AdsService>(std::move(provider)));
                                }),
                                true);

// A null argument becomes a NullAdsProvider, as in UseProvider, because Provider() and BeginFrame
// dereference the pointer without a check.
AdsService::AdsService(std::unique_ptr<AdsProvider> p)
    : provider(p ? std::move(p) : std::make_unique<NullAdsProvider>()) {}

AdsService::~AdsService() = default;

AdsService* AdsService::Current() {
    Engine* e = Engine::current();
    return e ? e->GetService<AdsService>() : nullptr;
}

void AdsService::SetEnabled(bool on) { enabled = on; }
bool AdsService::Enabled() { return enabled; }

void AdsService::UseProvider(std::unique_ptr<AdsProvider> replacement) {
    provider = replacement ? std::move(replacement) : std::make_unique<NullAdsProvider>();
}

// Unscaled time keeps an advertisement's countdown running while game time is slowed or stopped.
void AdsService::BeginFrame() { provider->Update(Time::unscaledDeltaTime); }
