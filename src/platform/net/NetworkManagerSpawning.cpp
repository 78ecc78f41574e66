// NetworkManager: the spawn registry: network templates, spawning and despawning, ownership, and the client's
// memory of copies that went before the host's despawn arrived.
#include "platform/net/NetworkManager.h"

#include <algorithm>

#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/core/Log.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/NetworkObject.h"
#include "platform/net/NetworkVariableBase.h"
#include "platform/scene/Engine.h"

namespace {
// This limit and the next bound the counts in a received spawn before ReadSpawn sizes its vectors
// by them. WriteSpawn does not test them, so an object with more behaviours or variables would be
// refused by clients.
constexpr size_t kMaxBehaviours = 256;
constexpr size_t kMaxVariables = 256;
// The number of departed ids kept by RememberGoneHere; beyond it the oldest is forgotten first.
constexpr size_t kMaxGoneHere = 4096;
// Separate bits that add up to at most 7, the highest value ReadSpawn accepts; a new flag has to
// raise that limit too.
constexpr uint8_t kSpawnPlayer = 1, kSpawnScene = 2, kSpawnKeep = 4;
}  // namespace

// The path is stamped on the template's root so that its instances carry the identity a spawn
// message needs. A template without a NetworkObject is still stored, and a second one under the
// same path replaces the first.
void NetworkManager::AddNetworkTemplate(const std::string& path, std::shared_ptr<Template> tpl) {
    if (!tpl || !tpl->Root()) {
        Log::Warning("AddNetworkTemplate('" + path + "'): the template is empty");
        return;
    }
    if (auto* o = tpl->Root()->GetComponent<NetworkObject>()) o->TemplatePath = path;
    else Log::Warning("AddNetworkTemplate('" + path + "'): the template has no NetworkObject on its root");
    networkTemplates[path] = std::move(tpl);
}

// Registered templates come before resources of the same path. A loaded template is given the path
// only if it has none, so an identity set earlier is kept. The result can be null.
std::shared_ptr<Template> NetworkManager::FindTemplate(const std::string& path) {
    if (auto it = networkTemplates.find(path); it != networkTemplates.end()) return it->second;
    auto tpl = Resources::Load(path);
    if (tpl && tpl->Root())
        if (auto* o = tpl->Root()->GetComponent<NetworkObject>(); o && o->TemplatePath.empty()) o->TemplatePath = path;
    return tpl;
}

NetworkObject* NetworkManager::SpawnFromTemplate(const std::string& path, const Vector3& position,
                                                 const Quaternion& rotation, uint64_t owner, bool destroyWithScene) {
    if (!IsServer()) {
        Log::Warning("Only the server can spawn objects");
        return nullptr;
    }
    auto tpl = FindTemplate(path);
    if (!tpl || !tpl->Root()) return nullptr;
    SceneObject* go = Instantiate(*tpl, position, rotation);
    auto* o = go->GetComponent<NetworkObject>();
    if (!o) {
        Log::Warning("The template '" + path + "' has no NetworkObject");
        ::Destroy(go);
        return nullptr;
    }
    // SpawnObject refuses an object without a path, so an instance whose template was not stamped
    // gets it here.
    if (o->TemplatePath.empty()) o->TemplatePath = path;
    SpawnObject(*o, owner, false, !destroyWithScene);
    return o;
}

// Null also when the id is still registered but its object has died, because the handle then reads
// null.
NetworkObject* NetworkManager::FindSpawned(uint64_t networkId) const {
    auto it = spawned.find(networkId);
    return it == spawned.end() ? nullptr : it->second.get();
}

// Builds a separate list and leaves out dead objects, so a caller's loop is not disturbed when
// `spawned` itself changes.
std::vector<NetworkObject*> NetworkManager::SpawnedInOrder() const {
    std::vector<NetworkObject*> out;
    out.reserve(spawned.size());
    for (auto& [id, o] : spawned)
        if (o) out.push_back(o.get());
    return out;
}

void NetworkManager::SpawnObject(NetworkObject& o, uint64_t owner, bool player, bool keepWithScene) {
    if (!IsServer()) {
        Log::Warning("Only the server can spawn objects", o.gameObject());
        return;
    }
    if (o.IsSpawned()) {
        Log::Warning("The object is already spawned", o.gameObject());
        return;
    }
    // A client finds the object by scene hash or by template path. With neither, the spawn message
    // would name nothing it could match or create.
    if (!o.IsSceneObject() && o.TemplatePath.empty()) {
        Log::Error("A NetworkObject without template identity (TemplatePath) cannot be spawned", o.gameObject());
        return;
    }
    // If owner 7 has left by now, the object is spawned for the server instead. The player mark
    // goes too, or the object would be recorded as the server's player below.
    if (owner != ServerClientId && !clients.count(owner)) {
        Log::Warning("Spawn owner " + std::to_string(owner) + " is not connected; the server owns it", o.gameObject());
        owner = ServerClientId;
        player = false;
    }
    // WriteSpawn sends the behaviours and their variables, so they must be collected before the
    // message is built.
    o.CollectBehaviours();
    uint64_t id = nextNetworkId++;
    o.SetSpawnState(id, owner, player, keepWithScene);
    spawned[id] = &o;
    if (keepWithScene) DontDestroyOnLoad(o.gameObject());
    if (player) clients[owner].PlayerObject = &o;
    ByteWriter w;
    WriteSpawn(w, o);
    // Queued before the hooks run, so an RPC sent from OnNetworkSpawn follows the spawn and finds
    // its object. The values in the message are those from before the hooks; a variable they make
    // dirty goes out with FlushVariables.
    SendToAllClients(w);
    for (NetworkBehaviour* b : o.Behaviours()) b->OnNetworkSpawn();
}

// Spawns a fresh instance of a player template for `owner`; an instance without a NetworkObject goes again.
void NetworkManager::SpawnAsPlayer(SceneObject* instance, const std::string& path, uint64_t owner) {
    if (auto* o = instance->GetComponent<NetworkObject>()) {
        if (o->TemplatePath.empty()) o->TemplatePath = path;
        // The last argument keeps the player object when its scene is unloaded.
        SpawnObject(*o, owner, true, true);
    } else {
        Log::Warning("The player template '" + path + "' has no NetworkObject");
        ::Destroy(instance);
    }
}

// ReadSpawn reads these fields in the same order and rejects bytes left over, so the two have to
// change together.
void NetworkManager::WriteSpawn(ByteWriter& w, const NetworkObject& o) const {
    w.WriteU8(static_cast<uint8_t>(NetMessage::Spawn));
    w.WriteVarU64(o.NetworkObjectId());
    w.WriteVarU64(o.OwnerClientId());
    // A player object that outlives its scene gets 1 + 4 = 5; a placed object that goes with its
    // scene gets 2. The keep bit is the inverse of DestroyWithScene.
    uint8_t flags = (o.IsPlayerObject() ? kSpawnPlayer : 0) | (o.IsSceneObject() ? kSpawnScene : 0) |
                    (o.DestroyWithScene() ? 0 : kSpawnKeep);
    w.WriteU8(flags);
    if (o.IsSceneObject()) w.WriteU64(o.SceneObjectHash());
    else w.WriteString(o.TemplatePath);
    w.WriteVector3(o.transform()->position());
    w.WriteQuaternion(o.transform()->rotation());
    w.WriteVarU64(o.Behaviours().size());
    ByteWriter value;
    for (NetworkBehaviour* b : o.Behaviours()) {
        w.WriteVarU64(b->Variables().size());
        for (NetworkVariableBase* v : b->Variables()) {
            value.Clear();
            v->WriteFull(value);
            // Each value is written as a blob with its own bounds, so ReadSpawn can separate the
            // values without knowing the variable types.
            w.WriteBlob(value.Data());
        }
    }
}

// The messages are built from the present state, so a late joiner receives current positions,
// owners and values, not those at the time of the spawn.
void NetworkManager::SendAllSpawnsTo(uint64_t clientId) {
    ByteWriter w;
    for (NetworkObject* o : SpawnedInOrder()) {
        w.Clear();
        WriteSpawn(w, *o);
        SendToClient(clientId, w);
    }
}

// One spawn message as read, before anything is made of it.
struct NetworkManager::SpawnMessage {
    // Either `hash` or `path` is filled in, never both by ReadSpawn: the scene bit in `flags`
    // decides which.
    uint64_t id = 0, owner = 0, hash = 0;
    uint8_t flags = 0;
    std::string path;
    Vector3 position;
    Quaternion rotation;
    std::vector<std::vector<std::vector<uint8_t>>> states;  // per behaviour, per variable: its full value
    bool IsScene() const { return flags & kSpawnScene; }
};

// Null when the message parses; else what is wrong with it.
const char* NetworkManager::ReadSpawn(ByteReader& r, SpawnMessage& m) {
    if (!r.ReadVarU64(m.id) || !r.ReadVarU64(m.owner) || !r.ReadU8(m.flags) || m.flags > 7) return "bad spawn header";
    if (m.IsScene() ? !r.ReadU64(m.hash) : !r.ReadString(m.path, 512)) return "bad spawn identity";
    if (!r.ReadVector3(m.position) || !r.ReadQuaternion(m.rotation)) return "bad spawn pose";
    size_t behaviourCount;
    // A count above the limit fails here, before the resize below can allocate for it.
    if (!r.ReadCount(behaviourCount, kMaxBehaviours)) return "bad spawn state";
    m.states.resize(behaviourCount);
    for (auto& vars : m.states) {
        size_t n;
        if (!r.ReadCount(n, kMaxVariables)) return "bad spawn state";
        vars.resize(n);
        for (auto& blob : vars)
            if (!r.ReadBlob(blob)) return "bad spawn state";
    }
    if (!r.AtEnd()) return "trailing bytes after a spawn";
    return nullptr;
}

namespace {
// False when the object's behaviours and variables do not match the states sent.
bool ApplySpawnState(NetworkObject& o, const std::vector<std::vector<std::vector<uint8_t>>>& states) {
    bool ok = o.Behaviours().size() == states.size();
    for (size_t i = 0; ok && i < states.size(); ++i) {
        const auto& vars = o.Behaviours()[i]->Variables();
        ok = vars.size() == states[i].size();
        for (size_t k = 0; ok && k < vars.size(); ++k) {
            ByteReader vr(states[i][k]);
            // A value must parse and use up its blob exactly. Values go straight into the
            // variables, so when a later one fails, the earlier ones are already set.
            ok = vars[k]->ReadFull(vr) && vr.AtEnd();
        }
    }
    return ok;
}
}  // namespace

// Nothing is registered until the message has parsed, an object has been found or made and its
// state has fitted. Hooks run last, when the object can be found by id and holds the host's
// values.
void NetworkManager::HandleSpawn(ByteReader& r) {
    SpawnMessage m;
    if (const char* why = ReadSpawn(r, m)) return Malformed(serverConnection, why);
    if (spawned.count(m.id)) return Malformed(serverConnection, "object " + std::to_string(m.id) + " already spawned");
    // Raised even if the spawn fails further down: from here on, a pose for this id no longer
    // counts as having overtaken its spawn.
    highestSpawnedId = std::max(highestSpawnedId, m.id);
    SceneObject* made = nullptr;
    NetworkObject* o = ObjectForSpawn(m, made);
    if (!o) return;
    o->CollectBehaviours();
    if (!ApplySpawnState(*o, m.states)) {
        // `made` is set only for a new instance. A placed object belongs to the scene and is left
        // in it.
        if (made) ::Destroy(made);
        return Malformed(serverConnection, "spawn state does not match the object");
    }
    bool keep = m.flags & kSpawnKeep;
    bool player = m.flags & kSpawnPlayer;
    o->SetSpawnState(m.id, m.owner, player, keep);
    spawned[m.id] = o;
    // From now on the object is reached by its id; removing the entry keeps the hash from being
    // matched a second time.
    if (m.IsScene()) sceneObjects.erase(m.hash);
    if (keep) DontDestroyOnLoad(o->gameObject());
    // Only this client's own player is recorded; the player objects of others are spawned without
    // an entry in `clients`.
    if (player && m.owner == localClientId) clients[localClientId].PlayerObject = o;
    for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkSpawn();
}

// The placed object the spawn names, or a new instance of its template (`made`); null (reported) when neither.
NetworkObject* NetworkManager::ObjectForSpawn(const SpawnMessage& m, SceneObject*& made) {
    if (m.IsScene()) {
        auto it = sceneObjects.find(m.hash);
        if (it == sceneObjects.end() || !it->second || it->second->IsSpawned()) {
            Malformed(serverConnection, "unknown scene object");
            return nullptr;
        }
        NetworkObject* o = it->second.get();
        // The object stands where the scene file put it, while the host may have moved it since,
        // so the pose from the message is applied.
        o->transform()->SetPositionAndRotation(m.position, m.rotation);
        return o;
    }
    auto tpl = FindTemplate(m.path);
    if (!tpl || !tpl->Root()) {
        Malformed(serverConnection, "unknown template '" + m.path + "'");
        return nullptr;
    }
    made = Instantiate(*tpl, m.position, m.rotation);
    NetworkObject* o = made->GetComponent<NetworkObject>();
    if (!o) {
        ::Destroy(made);
        made = nullptr;
        Malformed(serverConnection, "template '" + m.path + "' has no NetworkObject");
    }
    return o;
}

void NetworkManager::DespawnObject(NetworkObject& o, bool destroy) {
    if (!o.IsSpawned()) return;
    if (!IsServer()) {
        Log::Warning("Only the server can despawn objects", o.gameObject());
        return;
    }
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::Despawn));
    w.WriteVarU64(o.NetworkObjectId());
    w.WriteBool(destroy);
    // Sent before the hooks run. Anything a hook still sends for this object reaches the clients
    // after the despawn, where RecentlyGone keeps it from being reported.
    SendToAllClients(w);
    for (NetworkBehaviour* b : o.Behaviours()) b->OnNetworkDespawn();
    spawned.erase(o.NetworkObjectId());
    RememberGoneHere(o.NetworkObjectId());  // what clients sent it before they heard is still on its way
    if (o.IsPlayerObject())
        if (auto c = clients.find(o.OwnerClientId()); c != clients.end()) c->second.PlayerObject = nullptr;
    // A joiner loads placed objects with the scene itself, so it must hear which of them are gone.
    if (destroy && o.IsSceneObject()) destroyedSceneObjects.insert(o.SceneObjectHash());
    // Cleared before the destroy, so that ObjectKilled finds the object no longer spawned and does
    // not despawn it again. The id, owner and player mark are used above for the same reason: they
    // must be read before this.
    o.ClearSpawnState();
    // IsAlive is false when ObjectKilled led here, and the object is then not destroyed a second
    // time.
    if (destroy && o.IsAlive()) ::Destroy(o.gameObject());
}

void NetworkManager::HandleDespawn(ByteReader& r) {
    uint64_t id;
    bool destroy;
    if (!r.ReadVarU64(id) || !r.ReadBool(destroy) || !r.AtEnd()) return Malformed(serverConnection, "bad despawn");
    NetworkObject* o = FindSpawned(id);
    if (!o) {
        if (!RecentlyGone(id)) Malformed(serverConnection, "unknown object " + std::to_string(id));
        return;
    }
    for (NetworkBehaviour* b : o->Behaviours()) b->OnNetworkDespawn();
    spawned.erase(id);
    RememberGoneHere(id);  // its poses may still be on their way
    bool sceneObject = o->IsSceneObject();
    o->ClearSpawnState();
    // An instance made from a template goes even when `destroy` is false, since it exists here
    // only as a copy. A placed object stays in the scene in that case.
    if ((destroy || !sceneObject) && o->IsAlive()) {
        // While this is set, ObjectKilled gives no warning, so a spawned object that dies along
        // with this one is not blamed on the client.
        applyingDespawn = true;
        ::Destroy(o->gameObject());
        applyingDespawn = false;
    }
}

// Runs from NetworkObject::OnKilled. The object is already marked dead, so its handle in `spawned` reads null: match
// the handle's target instead of looking it up.
void NetworkManager::ObjectKilled(NetworkObject& o) {
    Engine* engine = Engine::current();
    bool tearingDown = engine && engine->IsTearingDown();
    if (!o.IsSpawned()) {
        // A placed object gone before it was spawned (or while no game ran): joiners load it with the scene.
        if (o.IsSceneObject() && role != Role::Client && !tearingDown && !o.gameObject()->IsAlive())
            destroyedSceneObjects.insert(o.SceneObjectHash());
        return;
    }
    uint64_t id = o.NetworkObjectId();
    auto it = spawned.find(id);
    if (it == spawned.end() || !it->second.WasMadeFor(&o)) return;
    // Destroying a spawned object on the host is turned into a normal despawn, which tells the
    // clients. During teardown this is skipped, and only the local hooks and cleanup below run.
    if (IsServer() && !tearingDown) {
        // Destroying only the NetworkObject component leaves a placed object's copies in place, as Despawn(false) does.
        DespawnObject(o, !o.gameObject()->IsAlive());
        return;
    }
    if (!IsServer() && !applyingDespawn && !tearingDown)
        Log::Warning("The copy of host object " + std::to_string(id) +
                         " was destroyed on this client; only the host removes networked objects",
                     o.gameObject());
    for (NetworkBehaviour* b : o.Behaviours()) b->OnNetworkDespawn();
    spawned.erase(it);
    // The host does not know the copy is gone and may go on sending to it; remembering the id
    // keeps those messages, and the later despawn, from being reported as unknown.
    if (!IsServer()) RememberGoneHere(id);
    o.ClearSpawnState();
}

// The host's half of the change; HandleOwnership does the same on clients. Setting the present
// owner again still sends the message but runs no hooks.
void NetworkManager::ChangeOwnership(NetworkObject& o, uint64_t owner) {
    if (!IsServer() || !o.IsSpawned()) {
        Log::Warning("Only the server can change the owner of a spawned object", o.gameObject());
        return;
    }
    if (owner != ServerClientId && !clients.count(owner)) {
        Log::Warning("New owner " + std::to_string(owner) + " is not connected", o.gameObject());
        return;
    }
    bool had = o.IsOwner();
    o.SetOwnerLocal(owner);
    ByteWriter w;
    w.WriteU8(static_cast<uint8_t>(NetMessage::OwnershipChange));
    w.WriteVarU64(o.NetworkObjectId());
    w.WriteVarU64(owner);
    // Queued before the hooks, so what OnLostOwnership or OnGainedOwnership sends reaches clients
    // after they know the new owner.
    SendToAllClients(w);
    bool has = o.IsOwner();
    for (NetworkBehaviour* b : o.Behaviours()) {
        if (had && !has) b->OnLostOwnership();
        if (has && !had) b->OnGainedOwnership();
    }
}

void NetworkManager::RememberGoneHere(uint64_t id) {
    // An id already remembered keeps its first time and its place in the queue. Adding it twice
    // would let the older entry erase it from `goneHere` too early.
    if (!goneHere.emplace(id, Now()).second) return;
    goneHereOrder.push_back(id);
    // The map and the queue hold the same ids and shrink together: the 4097th id pushes out the
    // oldest from both.
    while (goneHereOrder.size() > kMaxGoneHere) {
        goneHere.erase(goneHereOrder.front());
        goneHereOrder.pop_front();
    }
}

bool NetworkManager::RecentlyGone(uint64_t id) const {
    auto it = goneHere.find(id);
    if (it == goneHere.end()) return false;
    // On a client a remembered id counts until it is pushed out. On the server it counts only for
    // the grace period, after which a message for it is reported as unknown.
    return !IsServer() || Now() - it->second < kInFlightGraceSeconds;
}
