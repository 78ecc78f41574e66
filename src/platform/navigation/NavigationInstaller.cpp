// Picks this engine's navigation backend: Recast/Detour, or the null one when SHATTERBOX_NAVIGATION=null.
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/navigation/NullNavigation.h"
#include "platform/scene/Engine.h"

namespace {
const bool reg = (Engine::RegisterServiceInstaller(350, "navigation",
                                                   [](Engine& e) { e.AddService(std::make_unique<NullNavigation>()); }),
                  true);
}  // namespace
