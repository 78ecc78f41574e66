/*
 * Each tile keeps its own copy of a map record and passes it to the map selection screen when
 * pressed. The screen answers by calling SetHighlighted on its tiles, which switches the
 * background between two colours.
 */
#include "frontend/MapIconSelection.h"

#include "frontend/MapSelectionScreen.h"
#include "platform/content/ComponentRegistry.h"
#include "platform/ui/Image.h"
#include "platform/ui/UiActions.h"

namespace {
const auto reg = ComponentType<MapIconSelection>("MapIconSelection").Field("highlightColor", &MapIconSelection::highlightColor);
const bool actions = UiActions::Define<MapIconSelection>("MapIconSelection", "OnMapSelected", &MapIconSelection::OnMapSelected);
}  // namespace

void MapIconSelection::Awake() {
    // Taken before any highlight, so SetHighlighted(false) has a colour to return to.
    if (Image* background = GetComponent<Image>()) normalColor = background->color;
}

void MapIconSelection::OnMapSelected() {
    if (MapSelectionScreen* screen = MapSelectionScreen::instance.get()) screen->OnMapSelected(mapRef);
}

void MapIconSelection::SetHighlighted(bool on) {
    isHighlighted = on;
    if (Image* background = GetComponent<Image>()) background->color = on ? highlightColor : normalColor;
}
