/*
 * Decides who may write a replicated variable and tracks its registration and dirty state. The
 * checks read the NetworkManager singleton and the owning behaviour, so their answers change as
 * the session starts or the object spawns.
 */
#include "platform/net/NetworkVariableBase.h"

#include "platform/core/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"

NetworkVariableBase::NetworkVariableBase(NetworkBehaviour* owner, NetworkVariableReadPermission read,
                                         NetworkVariableWritePermission write)
    : ReadPerm(read), WritePerm(write), behaviour(owner) {
    // Runs before the derived part exists, so registration must not call the virtual read and
    // write hooks.
    if (owner) owner->RegisterVariable(this);
}

void NetworkVariableBase::ResetDirty() {
    dirty = false;
    OnResetDirty();
}

bool NetworkVariableBase::IsSpawnedAndListening() const {
    NetworkManager* nm = NetworkManager::Singleton;
    return nm && nm->IsListening() && behaviour && behaviour->IsSpawned();
}

bool NetworkVariableBase::IsServerSide() const {
    NetworkManager* nm = NetworkManager::Singleton;
    return nm && nm->IsServer();
}

bool NetworkVariableBase::CanWrite() const {
    if (!IsSpawnedAndListening()) return true;  // the start value, before the object is on the network
    // Not null here: IsSpawnedAndListening has just checked it, and behaviour too.
    NetworkManager* nm = NetworkManager::Singleton;
    if (WritePerm == NetworkVariableWritePermission::Server) {
        if (nm->IsServer()) return true;
        Log::Warning("Only the server can write this network variable", behaviour->gameObject());
        return false;
    }
    // The host gets no exception: it can write an owner variable only while it owns the object.
    if (behaviour->OwnerClientId() == nm->LocalClientId()) return true;
    Log::Warning("Only the owner can write this network variable", behaviour->gameObject());
    return false;
}
