#include "structures/NetworkedRemoval.h"

#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/scene/Engine.h"

void RemoveNetworked(SceneObject* object) {
    if (!object || !object->IsAlive()) return;
    NetworkObject* identity = object->GetComponent<NetworkObject>();
    NetworkManager* nm = NetworkManager::Singleton;
    // Despawning says so to the clients before the host's copy goes.
    if (identity && identity->IsSpawned() && nm && nm->IsServer()) identity->Despawn(true);
    else Destroy(object);
}
