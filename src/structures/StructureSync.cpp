/*
 * Keeps the plates of structures equal on host and clients by comparing digests and sending whole
 * states only where they differ. The host greets a new client with a digest of each structure it
 * knows, later announces those that changed and settled, and queues the states that clients ask
 * for. On a client an id moves from a differing digest to toRequest, to requested, through
 * assemblies as its parts arrive, and to readyStates, from which the plates are replaced. Both
 * sides rest on the known map, which Track refreshes each update before anything is compared.
 * Announcing, checking, sending and applying wait while the destruction thread is busy.
 */
#include "structures/StructureSync.h"

#include <algorithm>
#include <cmath>

#include "platform/content/ComponentRegistry.h"
#include "platform/core/Log.h"
#include "platform/core/Matrix4x4.h"
#include "platform/net/NetworkManager.h"
#include "platform/net/NetworkObject.h"
#include "platform/physics/Rigidbody.h"
#include "platform/render/Camera.h"
#include "platform/scene/Engine.h"
#include "platform/scene/SceneObject.h"
#include "platform/scene/Time.h"
#include "structures/DestructionManager.h"

thread_local Ref<StructureSync> StructureSync::instance;

namespace {
const auto reg = ComponentType<StructureSync>("StructureSync");

// Requests sent whose state has been neither applied nor given up after the timeout.
constexpr size_t kMaxInFlight = 8;
constexpr double kClientRequestsPerSecond = 24;  // stays under the host's allowance
constexpr double kRequestTimeout = 10;

double Now() { return Time::unscaledTime; }

// From the map as loaded, the same on every peer: the names from the scene root down and the position to a
// centimetre. Sibling indices would not do: placed objects the host destroyed are gone from a joiner's list.
uint64_t StableId(const SceneObject& root) {
    uint64_t h = 1469598103934665603ull;
    auto mix = [&h](std::string_view s) {
        for (unsigned char c : s) h = (h ^ c) * 1099511628211ull;
        // A separator after each name keeps the borders in the hash: "ab" then "c" would otherwise
        // mix the same bytes as "a" then "bc".
        h = (h ^ 0xff) * 1099511628211ull;
    };
    for (const Transform* t = root.transform(); t; t = t->parent()) mix(t->gameObject()->name);
    Vector3 p = root.transform()->position();
    // Rounded to whole centimetres before hashing, so 1.234 m enters as the text "123" and float
    // noise below that seldom matters.
    for (float v : {p.x, p.y, p.z}) mix(std::to_string(std::llround(static_cast<double>(v) * 100.0)));
    // 0 is what IdOf returns for "no such structure", so a hash that happens to be 0 is moved to
    // 1.
    return h == 0 ? 1 : h;
}

// For a structure that is a networked object or inside one: its network id (the same on every peer once
// spawned) and the names from the structure up to that object.
uint64_t NetworkedId(const SceneObject& root, const NetworkObject& object) {
    uint64_t h = 1099511628211ull ^ (object.NetworkObjectId() * 0x9E3779B97F4A7C15ull);
    // Stops before the networked object itself. When the structure is that object, no name is
    // mixed in and the id comes from the network id alone.
    for (const Transform* t = root.transform(); t && t->gameObject() != object.gameObject(); t = t->parent())
        for (unsigned char c : t->gameObject()->name) h = (h ^ c) * 1099511628211ull;
    return h == 0 ? 1 : h;
}

bool Busy() { return DestructionManager::DestructionThreadBusy; }
}  // namespace

float StructureSync::CatchUpProgress() const {
    if (!catchingUp || catchUpTotal == 0) return 1;
    // With 30 of 120 structures finished this is 0.25. The zero total was ruled out above, so the
    // division is defined.
    return static_cast<float>(catchUpDone) / static_cast<float>(catchUpTotal);
}

uint64_t StructureSync::IdOf(const SceneObject* root) const {
    if (!root) return 0;
    auto it = idOfRoot.find(root->Token().get());
    return it == idOfRoot.end() ? 0 : it->second;
}

SceneObject* StructureSync::RootOf(uint64_t id) const {
    auto it = known.find(id);
    return it == known.end() ? nullptr : it->second.root.get();
}

// Walks the plates again only when the child list's version has moved since the stored digest was
// taken. An unknown id and a root that is gone both give 0, which is also the digest of a
// structure without plates, so "removed" and "emptied" compare as equal.
uint64_t StructureSync::CurrentDigest(uint64_t id) {
    auto it = known.find(id);
    if (it == known.end()) return 0;
    Known& k = it->second;
    SceneObject* root = k.root.get();
    if (!root) return 0;  // gone: no plates left
    uint64_t version = root->transform()->childListVersion();
    if (version != k.childVersion) {
        k.digest = StructureState::DigestOf(*root->transform());
        k.childVersion = version;
    }
    return k.digest;
}

void StructureSync::Awake() { instance = this; }

void StructureSync::Start() { IndexStructures(); }

bool StructureSync::WaitingForHost() const {
    NetworkManager* nm = NetworkManager::Singleton;
    if (!nm || !nm->IsListening() || nm->IsServer()) return false;
    // True on a client until the host's full list has come and the structures that differed from
    // it have been dealt with.
    return !hostListReceived || catchingUp;
}

void StructureSync::OnDestroy() {
    // Clears the shared reference only if it still points here, so another instance that has taken
    // over since keeps it.
    if (instance.get() == this) instance = nullptr;
}

// Runs once; later calls return at the flag, so Update and OnDigests can both call it without
// caring which comes first. Ids are counted in a first pass and entries added in a second, because
// a clash is known only when all have been seen: of two structures with one id both are left out,
// not just the later one.
void StructureSync::IndexStructures() {
    if (indexed) return;
    indexed = true;
    std::unordered_map<uint64_t, int> seen;
    std::vector<std::pair<uint64_t, SceneObject*>> found;
    for (auto& [token, data] : DestructionManager::structures()) {
        SceneObject* root = data.structure.get();
        if (!root || root->IsPrototype()) continue;
        if (root->GetComponentInParent<NetworkObject>()) continue;  // a spawned one: by its network id
        uint64_t id = StableId(*root);
        ++seen[id];
        found.push_back({id, root});
    }
    for (auto& [id, root] : found) {
        if (seen[id] > 1) {
            Log::Warning("Two structures share a name and place; neither is kept in step with the host", root);
            continue;
        }
        Add(id, root, false);
    }
    IndexNetworkedStructures();
}

void StructureSync::Add(uint64_t id, SceneObject* root, bool networked) {
    Known k;
    k.root = root;
    k.networked = networked;
    // Version and digest are stored as a pair: the digest is taken to be right as long as the
    // version has not moved.
    k.childVersion = root->transform()->childListVersion();
    k.digest = StructureState::DigestOf(*root->transform());
    known[id] = k;
    idOfRoot[root->Token().get()] = id;
}

// A structure placed after the map loaded is kept in step only when it is networked: every peer has it then, under
// the same network id. One that only this peer made has no counterpart to compare with.
void StructureSync::IndexNetworkedStructures() {
    auto& registry = DestructionManager::structures();
    // The registry is walked only when its size differs from the last one seen; the queue of those
    // awaiting their spawn is worked through on every call.
    if (registry.size() != registrySeen) {
        registrySeen = registry.size();
        for (auto& [token, data] : registry) {
            SceneObject* root = data.structure.get();
            if (!root || root->IsPrototype() || idOfRoot.count(token) || !root->GetComponentInParent<NetworkObject>())
                continue;
            if (std::none_of(awaitingSpawn.begin(), awaitingSpawn.end(),
                             [&](const Ref<SceneObject>& r) { return r.get() == root; }))
                awaitingSpawn.push_back(root);
        }
    }
    for (auto it = awaitingSpawn.begin(); it != awaitingSpawn.end();) {
        SceneObject* root = it->get();
        NetworkObject* object = root ? root->GetComponentInParent<NetworkObject>() : nullptr;
        // The network id goes into the structure's id, so nothing is indexed before the object has
        // spawned. One whose root or networked parent has gone meanwhile falls through and leaves
        // the queue.
        if (object && !object->IsSpawned()) {
            ++it;
            continue;
        }
        if (object) {
            uint64_t id = NetworkedId(*root, *object);
            // An entry whose root is gone does not block the id; Add then overwrites it.
            if (auto k = known.find(id); k != known.end() && k->second.root)
                Log::Warning("Two structures of one networked object share a name; only the first is kept in step", root);
            else Add(id, root, true);
        }
        it = awaitingSpawn.erase(it);
    }
}

void StructureSync::OnNetworkSpawn() {
    // Asks the host for its full list, which OnHello sends and OnDigests compares.
    if (!IsServer()) HelloStructures_ServerRpc();
}

void StructureSync::Update() {
    if (!IsSpawned()) return;
    IndexStructures();
    // Before the comparisons below, so that a change since the last update has a fresh changedAt
    // and is given time to settle.
    Track();
    IndexNetworkedStructures();
    if (IsServer()) {
        if (Now() - lastAnnounce >= kDigestInterval) {
            lastAnnounce = Now();
            AnnounceChanges();
        }
        SendQueuedStates();
        return;
    }
    if (Now() - lastCheck >= kDigestInterval) {
        lastCheck = Now();
        CheckOwnChanges();
    }
    CompareWithHost();
    RequestMissing();
    ApplyReadyStates();
}

void StructureSync::Track() {
    // A removed networked structure is forgotten: its id is never used again, and the host must not announce it.
    std::erase_if(known, [&](const auto& entry) {
        const Known& k = entry.second;
        // A structure of the map stays known after its root is gone: its digest becomes 0 and its
        // removal is announced like any other change.
        if (!k.networked || k.root) return false;
        std::erase_if(idOfRoot, [&](const auto& r) { return r.second == entry.first; });
        return true;
    });
    for (auto& [id, k] : known) {
        SceneObject* root = k.root.get();
        uint64_t version = root ? root->transform()->childListVersion() : 0;
        if (root && version == k.childVersion) continue;
        // Version 0 marks a structure already noted as gone. Without this test changedAt would be
        // renewed on every update and the removal would never count as settled.
        if (!root && k.childVersion == 0) continue;
        // Changed (or gone) since the digest was taken: note when, the digest is taken again when asked.
        k.changedAt = Now();
        if (!root) {
            k.childVersion = 0;
            k.digest = 0;
        } else {
            k.digest = StructureState::DigestOf(*root->transform());
            k.childVersion = version;
        }
    }
}

// ---- host ----

std::vector<StructureDigestEntry> StructureSync::RecentlySettled() {
    // Lists what changed at least kSettle and at most kRecentChange seconds ago. A structure stays
    // in that window over several calls if it is longer than the interval between them, so no
    // record is needed of what has been sent already.
    std::vector<StructureDigestEntry> entries;
    double now = Now();
    for (auto& [id, k] : known) {
        double age = now - k.changedAt;
        if (age < kSettle || age > kRecentChange) continue;
        entries.push_back({id, CurrentDigest(id)});
        if (entries.size() >= kMaxNetListElements) break;
    }
    return entries;
}

void StructureSync::AnnounceChanges() {
    // Skipping is enough: what is still inside the window at the next interval is announced then.
    if (Busy()) return;
    std::vector<StructureDigestEntry> entries = RecentlySettled();
    if (!entries.empty()) StructureDigests_ClientRpc(false, entries);
}

void StructureSync::OnHello(const ServerRpcParams& params) {
    // A client gets the full list once; a repeated hello does nothing. The budget goes when the
    // client disconnects, so one that joins again starts afresh.
    ClientBudget& b = budgets[params.SenderClientId];
    if (b.greeted) return;
    b.greeted = true;
    // Starts the clock for the request tokens, which OnRequest refills by the time passed since.
    b.at = Now();
    std::vector<StructureDigestEntry> entries;
    for (auto& [id, k] : known) entries.push_back({id, CurrentDigest(id)});
    // A map of more structures than one list holds is sent in several lists.
    for (size_t begin = 0; begin < entries.size() || begin == 0; begin += kMaxNetListElements) {
        std::vector<StructureDigestEntry> slice(entries.begin() + static_cast<long>(begin),
                                                entries.begin() + static_cast<long>(std::min(entries.size(), begin + kMaxNetListElements)));
        StructureDigests_ClientRpc(true, slice, ClientRpcParams{std::vector<uint64_t>{params.SenderClientId}});
        if (entries.empty()) break;
    }
}

void StructureSync::OnCheck(const std::vector<StructureDigestEntry>& entries, const ServerRpcParams& params) {
    ClientBudget& b = budgets[params.SenderClientId];
    double now = Now();
    // A client checks once a second; a host in the middle of a request has no settled digest to compare with.
    if (now - b.checkedAt < kDigestInterval / 2 || Busy()) {
        ++requestsRefused;
        return;
    }
    b.checkedAt = now;
    std::vector<StructureDigestEntry> differ;
    for (const StructureDigestEntry& e : entries) {
        if (!known.count(e.id)) continue;
        uint64_t mine = CurrentDigest(e.id);
        // The answer carries the host's digest, not the client's. It goes out as a partial list,
        // so the client puts it in hostDigests and compares again once its own structure has
        // settled.
        if (mine != e.digest) differ.push_back({e.id, mine});
    }
    if (!differ.empty())
        StructureDigests_ClientRpc(false, differ, ClientRpcParams{std::vector<uint64_t>{params.SenderClientId}});
}

void StructureSync::OnRequest(uint64_t id, const ServerRpcParams& params) {
    ClientBudget& b = budgets[params.SenderClientId];
    double now = Now();
    // A token bucket: time passed refills it at kRequestsPerSecond, up to kRequestBurst, and an
    // accepted request takes one. Half a second of quiet adds half of kRequestsPerSecond. A
    // refused request costs no token.
    b.tokens = std::min(kRequestBurst, b.tokens + (now - b.at) * kRequestsPerSecond);
    b.at = now;
    if (b.tokens < 1 || !known.count(id)) {
        ++requestsRefused;
        // At most one warning a second for a client, so repeated refusals do not fill the log.
        if (now - b.warnedAt >= 1) {
            b.warnedAt = now;
            Log::Warning("Structure request from client " + std::to_string(params.SenderClientId) + " refused: " +
                             (known.count(id) ? "more than the allowed structures a second" : "no such structure"),
                         gameObject());
        }
        return;
    }
    b.tokens -= 1;
    // An id already waiting is not queued twice: the plates are read when its turn comes, so one
    // state answers both requests.
    if (std::find(b.queue.begin(), b.queue.end(), id) == b.queue.end()) b.queue.push_back(id);
}

void StructureSync::SendQueuedStates() {
    if (Busy()) return;  // a state taken between the passes of a request would be half cut
    const auto& connected = GetNetworkManager()->ConnectedClients();
    for (auto it = budgets.begin(); it != budgets.end();) {
        if (!connected.count(it->first)) {
            it = budgets.erase(it);
            continue;
        }
        ClientBudget& b = it->second;
        size_t sent = 0;
        // Tested before a part is sent, so a frame may go over the limit by part of the last one,
        // and a part larger than the whole limit still gets through. The limit holds for each
        // client separately.
        while (sent < kStateBytesPerFrame) {
            if (b.parts.empty()) {
                if (b.queue.empty()) break;
                uint64_t id = b.queue.front();
                b.queue.pop_front();
                SceneObject* root = RootOf(id);
                std::vector<PlateRecord> plates;
                // With the root gone the list stays empty, and Encode makes one part with a total
                // of 0 that tells the client to remove its plates.
                if (root) plates = StructureState::ReadPlates(*root->transform());
                // All parts come from this one reading, so the digest fits them even if the
                // structure is hit before the last part has left. The client learns of that later
                // change through the next digests.
                b.parts = StructureState::Encode(id, StructureState::Digest(plates), plates);
                // Part 0 has to arrive first, and taking from the back of the vector moves no
                // other parts.
                std::reverse(b.parts.begin(), b.parts.end());  // sent from the back
            }
            StructureStateBytes part{std::move(b.parts.back())};
            b.parts.pop_back();
            sent += part.bytes.size();
            stateBytesSent += static_cast<long long>(part.bytes.size());
            StructureState_ClientRpc(part, ClientRpcParams{std::vector<uint64_t>{it->first}});
        }
        ++it;
    }
}

// ---- client ----

void StructureSync::OnDigests(bool full, const std::vector<StructureDigestEntry>& entries) {
    // The host is the reference for all peers and does not compare itself with its own lists.
    if (IsServer()) return;
    IndexStructures();
    IndexNetworkedStructures();  // blocks and walls spawned just before the host's list
    size_t unknown = 0;
    std::vector<std::pair<float, uint64_t>> differing;
    Vector3 here = Camera::main() ? Camera::main()->transform()->position() : Vector3::zero;
    for (const StructureDigestEntry& e : entries) {
        if (!known.count(e.id)) {
            ++unknown;
            continue;
        }
        if (!full) {
            // Kept for CompareWithHost, as the hit behind the digest may not have reached this
            // peer yet. A newer digest for the same id replaces the older one.
            hostDigests[e.id] = e.digest;
            continue;
        }
        if (CurrentDigest(e.id) == e.digest) continue;
        SceneObject* root = RootOf(e.id);
        // Squared distance is enough for sorting. A structure whose root is gone here gets 0 and
        // so sorts first.
        float d = root ? (root->transform()->position() - here).sqrMagnitude() : 0;
        differing.push_back({d, e.id});
    }
    if (full) hostListReceived = true;
    if (unknown) Log::Warning(std::to_string(unknown) + " structures the host named are not in this map; left alone");
    if (!full || differing.empty()) return;
    // Pairs sort by distance, then by id, so the structures nearest to the camera are asked for
    // first.
    std::sort(differing.begin(), differing.end());
    for (auto& [d, id] : differing)
        if (std::find(toRequest.begin(), toRequest.end(), id) == toRequest.end()) toRequest.push_back(id);
    catchingUp = true;
    catchUpTotal += differing.size();
    Log::Info("Catching up with the host: " + std::to_string(differing.size()) + " structures differ from the map");
}

void StructureSync::CheckOwnChanges() {
    if (Busy()) return;
    std::vector<StructureDigestEntry> entries = RecentlySettled();
    if (!entries.empty()) CheckDigests_ServerRpc(entries);
}

void StructureSync::CompareWithHost() {
    if (Busy()) return;
    double now = Now();
    for (auto it = hostDigests.begin(); it != hostDigests.end();) {
        auto found = known.find(it->first);
        if (found == known.end()) {  // a networked structure removed since
            it = hostDigests.erase(it);
            continue;
        }
        Known& k = found->second;
        if (now - k.changedAt < kSettle) {
            ++it;  // a hit still reaching this peer; compare once it has settled
            continue;
        }
        // Asked for only if it is neither in flight nor waiting already. The host's digest is used
        // up either way; a structure that goes on differing is found again through a later list.
        if (CurrentDigest(it->first) != it->second && !requested.count(it->first) &&
            std::find(toRequest.begin(), toRequest.end(), it->first) == toRequest.end())
            toRequest.push_back(it->first);
        it = hostDigests.erase(it);
    }
}

void StructureSync::RequestMissing() {
    double now = Now();
    for (auto it = requested.begin(); it != requested.end();) {
        if (now - it->second > kRequestTimeout) {
            Log::Warning("The host did not send structure " + std::to_string(it->first) + "; asking again later");
            FinishCatchUp(it->first);
            it = requested.erase(it);
        } else {
            ++it;
        }
    }
    // The queue, the number in flight and the pace each hold requests back; what remains waits for
    // a later update.
    while (!toRequest.empty() && requested.size() < kMaxInFlight &&
           now - lastRequestAt >= 1.0 / kClientRequestsPerSecond) {
        uint64_t id = toRequest.front();
        toRequest.pop_front();
        requested[id] = now;
        // Several a frame while catching up: the interval is counted from the previous one, not from now.
        lastRequestAt = std::max(lastRequestAt + 1.0 / kClientRequestsPerSecond, now - 0.25);
        RequestStructure_ServerRpc(id);
    }
}

void StructureSync::OnState(const StructureStateBytes& bytes) {
    if (IsServer()) return;
    StructureStatePart part;
    std::string why;
    if (!StructureState::DecodePart(bytes.bytes, part, why)) {
        Log::Warning("Dropped a structure state from the host: " + why);
        return;
    }
    if (!known.count(part.id)) {
        Log::Warning("Dropped a structure state from the host: no structure " + std::to_string(part.id) + " here");
        return;
    }
    Assembly& a = assemblies[part.id];
    // Part 0 begins a new assembly and throws away whatever was gathered, so a state sent again is
    // not mixed with an unfinished one.
    if (part.index == 0) a = Assembly{part.digest, part.total, part.count, 0, {}};
    // Parts are accepted strictly in order and only with the header values of part 0, so plates of
    // two different states cannot end up in one list.
    if (part.index != a.next || part.digest != a.digest || part.total != a.total || part.count != a.count ||
        a.plates.size() + part.plates.size() > a.total) {
        Log::Warning("Dropped a structure state from the host: parts out of order");
        assemblies.erase(part.id);
        return;
    }
    a.plates.insert(a.plates.end(), part.plates.begin(), part.plates.end());
    if (++a.next < a.count) return;
    // The digest is worked out again from the plates received, so the state is used only if it is
    // what the header promised.
    if (a.plates.size() != a.total || StructureState::Digest(a.plates) != a.digest) {
        Log::Warning("Dropped a structure state from the host: its plates do not match its digest");
    } else {
        readyStates.push_back({part.id, std::move(a.plates)});
    }
    assemblies.erase(part.id);
}

void StructureSync::ApplyReadyStates() {
    if (Busy() || readyStates.empty()) return;
    // Moved out before the loop, so the list being walked is separate from the one that OnState
    // adds to.
    auto states = std::move(readyStates);
    readyStates.clear();
    DestructionManager* manager = DestructionManager::instance.get();
    for (auto& [id, plates] : states) {
        // Taken off the in-flight list before FinishCatchUp, which ends the catch-up only when
        // that list is empty.
        requested.erase(id);
        FinishCatchUp(id);
        SceneObject* root = RootOf(id);
        if (!root) {
            if (!plates.empty()) Log::Warning("A structure the host still has is gone here; it cannot be restored");
            continue;
        }
        // The structure may have come to match while the state was on its way; replacing equal
        // plates would only cost time.
        if (StructureState::DigestOf(*root->transform()) == StructureState::Digest(plates)) continue;
        StructureState::ReplacePlates(*root->transform(), plates);
        ++statesApplied;
        if (manager) manager->OptimizeStructure(root, false);
        // Asked again after optimising, because the root's transform is read here and needs a live
        // object.
        if (root->IsAlive()) ReleaseBodiesInside(*root->transform(), plates);
    }
}

void StructureSync::FinishCatchUp(uint64_t id) {
    (void)id;
    if (!catchingUp) return;
    if (catchUpDone < catchUpTotal) ++catchUpDone;
    // All three are needed: the count may be reached while other structures are still waiting or
    // in flight.
    if (catchUpDone >= catchUpTotal && toRequest.empty() && requested.empty()) {
        catchingUp = false;
        Log::Info("Caught up with the host's structures");
    }
}

// A restored plate may stand where a body now is (a player who walked into a hole that this peer had and the host
// did not): lift such bodies onto the plate instead of leaving them inside it.
void StructureSync::ReleaseBodiesInside(Transform& root, const std::vector<PlateRecord>& plates) {
    const Matrix4x4& toWorld = root.localToWorldMatrix();
    for (Rigidbody* body : Engine::current()->FindObjectsOfType<Rigidbody>()) {
        // Kinematic bodies are not pushed by the physics, so they are left where they are.
        if (body->isKinematic) continue;
        Vector3 p = body->transform()->position();
        Vector3 local = root.InverseTransformPoint(p);
        for (const PlateRecord& plate : plates) {
            Matrix4x4 m = Matrix4x4::TRS(plate.position, plate.rotation, plate.scale);
            // In the plate's own space its box is the unit cube, from -0.5 to 0.5 on each axis,
            // whatever its rotation and scale. The test uses the body's position, not its shape.
            Vector3 inPlate = m.inverse().MultiplyPoint3x4(local);
            const float margin = 0.5f;
            // The margin is a length, so it is divided by the scale: a plate 2 wide in x gives 0.5
            // + 0.25 = 0.75, which is 0.5 beyond its face. The lower bound on the scale keeps the
            // division finite for very thin plates.
            if (std::fabs(inPlate.x) > 0.5f + margin / std::max(plate.scale.x, 1e-3f) ||
                std::fabs(inPlate.y) > 0.5f || std::fabs(inPlate.z) > 0.5f)
                continue;
            // The top of the plate's box in world space, plus room for the body's centre.
            float top = -1e9f;
            // All eight corners are tried, since in a turned plate any of them can be the highest.
            for (float sx : {-0.5f, 0.5f})
                for (float sy : {-0.5f, 0.5f})
                    for (float sz : {-0.5f, 0.5f})
                        top = std::max(top, toWorld.MultiplyPoint3x4(m.MultiplyPoint3x4(Vector3(sx, sy, sz))).y);
            body->MovePosition(Vector3(p.x, top + 1.0f, p.z));
            Log::Info("A body inside a restored plate was lifted out", body->gameObject());
            // One lift a body: p was read before the move, so testing further plates would use the
            // old position.
            break;
        }
    }
}
