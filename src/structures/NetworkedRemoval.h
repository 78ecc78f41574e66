// Removes an object the host owns on every peer: despawned when it is spawned on the network, destroyed otherwise.
#pragma once

class SceneObject;

void RemoveNetworked(SceneObject* object);
