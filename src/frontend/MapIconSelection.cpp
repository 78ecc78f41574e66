#include "frontend/MapIconSelection.h"

#include "frontend/MapSelectionScreen.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<MapIconSelection>("MapIconSelection");
const bool actions = UiActions::Define<MapIconSelection>("MapIconSelection", "OnMapSelected", &MapIconSelection::OnMapSelected);
}  // namespace

void MapIconSelection::OnMapSelected() {
    if (MapSelectionScreen* screen = MapSelectionScreen::instance.get()) screen->OnMapSelected(mapRef);
}
