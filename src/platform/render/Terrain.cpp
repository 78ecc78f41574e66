/*
 * Registers the terrain component with its density field and looks up a terrain through the
 * current engine.
 */
#include "platform/render/Terrain.h"

#include "platform/content/ComponentRegistry.h"
#include "platform/scene/Engine.h"

static const auto reg = ComponentType<Terrain>("Terrain").Field("detailObjectDensity", &Terrain::detailObjectDensity);

Terrain* Terrain::activeTerrain() {
    Engine* e = Engine::current();
    return e ? e->FindObjectOfType<Terrain>() : nullptr;
}
