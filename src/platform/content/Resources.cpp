/*
 * Loads templates through the generic asset path and logs the reason when a load fails.
 */
#include "platform/content/Resources.h"

#include "platform/core/Log.h"

std::shared_ptr<Template> Resources::Load(const std::string& path) { return LoadAsset<Template>(path); }

void Resources::LogFailure(const std::string& path, const std::string& error) {
    Log::Error("Resources.Load(\"" + path + "\") failed: " + error);
}
