// Keeps every peer's structures equal to the host's: a player who joins a running map is sent the shape of every
// structure that differs from what it loaded, and a client whose structure drifted (a hit lost while it was busy)
// finds out from the host's digests and asks for that structure's plates.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

#include "platform/net/BufferSerializer.h"
#include "platform/net/ClientRpc.h"
#include "platform/net/NetworkBehaviour.h"
#include "platform/net/ServerRpc.h"
#include "platform/scene/Ref.h"
#include "structures/StructureState.h"

class LifeToken;
class SceneObject;
class Transform;

// A structure's id and digest as they travel.
struct StructureDigestEntry {
    uint64_t id = 0;
    uint64_t digest = 0;
    void NetworkSerialize(BufferSerializer& s) {
        s.SerializeValue(id);
        s.SerializeValue(digest);
    }
};

// One encoded part of a structure's state (see StructureState::Encode), sent as one length-checked blob.
struct StructureStateBytes {
    std::vector<uint8_t> bytes;
    void NetworkSerialize(BufferSerializer& s) {
        if (s.IsWriter()) s.Writer()->WriteBlob(bytes);
        else if (!s.Reader()->Failed()) s.Reader()->ReadBlob(bytes);
    }
};

class StructureSync final : public NetworkBehaviour {
public:
    using Self = StructureSync;
    static thread_local Ref<StructureSync> instance;

    // Bounds on what one client may ask of the host.
    static constexpr double kRequestBurst = 64;         // structures asked for at once (a late joiner's first batch)
    static constexpr double kRequestsPerSecond = 32;    // refill of that allowance
    static constexpr size_t kStateBytesPerFrame = 64 * 1024;  // state sent to one client per frame, at most
    // The host announces digests of structures changed within this long, once they have been still for a moment.
    static constexpr double kDigestInterval = 1.0;
    static constexpr double kRecentChange = 20.0;
    static constexpr double kSettle = 0.3;

    ServerRpc<> HelloStructures_ServerRpc{this, "HelloStructures_ServerRpc", &Self::OnHello, RequireOwnership::No};
    ClientRpc<bool, std::vector<StructureDigestEntry>> StructureDigests_ClientRpc{this, "StructureDigests_ClientRpc",
                                                                                   &Self::OnDigests};
    // A client names the structures it changed lately with its digests; the host answers with its own where they
    // differ (a hit the client applied and the host refused or dropped).
    ServerRpc<std::vector<StructureDigestEntry>> CheckDigests_ServerRpc{this, "CheckDigests_ServerRpc", &Self::OnCheck,
                                                                       RequireOwnership::No};
    ServerRpc<uint64_t> RequestStructure_ServerRpc{this, "RequestStructure_ServerRpc", &Self::OnRequest,
                                                   RequireOwnership::No};
    ClientRpc<StructureStateBytes> StructureState_ClientRpc{this, "StructureState_ClientRpc", &Self::OnState};

    // A client that joined a running map and is still receiving the structures that differ from what it loaded.
    bool CatchingUp() const { return catchingUp; }
    // 0..1 of that catch-up; 1 when there is none.
    float CatchUpProgress() const;
    // A client that has not yet heard from the host which structures differ, or is still receiving them: what it
    // shows is not yet the host's world. False on the host, in single player and without a network.
    bool WaitingForHost() const;

    // Ids every peer computes alike: from the map as loaded, or for a structure that is (part of) a networked
    // object (a placed block, a spawned wall) from that object's network id; 0 for a structure not known here.
    uint64_t IdOf(const SceneObject* root) const;
    SceneObject* RootOf(uint64_t id) const;
    // The structure's digest now (cached until its plates change).
    uint64_t CurrentDigest(uint64_t id);

    // Totals of this peer, for tests and benchmarks.
    long long statesApplied = 0;
    long long stateBytesSent = 0;
    long long requestsRefused = 0;

protected:
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnNetworkSpawn() override;
    void OnDestroy() override;

private:
    struct Known {
        Ref<SceneObject> root;
        bool networked = false;     // forgotten once gone: its network id is never used again
        uint64_t childVersion = 0;  // of the root when `digest` was taken
        uint64_t digest = 0;
        double changedAt = -1e9;    // last time the plates changed, as seen here
    };
    struct Assembly {
        uint64_t digest = 0;
        uint32_t total = 0, count = 0, next = 0;
        std::vector<PlateRecord> plates;
    };
    struct ClientBudget {
        double tokens = kRequestBurst;
        double at = 0;
        double warnedAt = -1e9;
        std::deque<uint64_t> queue;  // structures to send, in order asked
        std::vector<std::vector<uint8_t>> parts;  // parts of the structure being sent
        bool greeted = false;
        double checkedAt = -1e9;
    };

    std::unordered_map<uint64_t, Known> known;   // by id
    // By the root's liveness token: the registry keeps every token, so a key is never reused by a new object.
    std::unordered_map<const LifeToken*, uint64_t> idOfRoot;
    bool indexed = false;
    // Structures registered after the map loaded: the registry's size when last looked at, and the networked ones
    // whose object was not yet spawned (their id is not known until then).
    size_t registrySeen = 0;
    std::vector<Ref<SceneObject>> awaitingSpawn;
    // Host
    std::map<uint64_t, ClientBudget> budgets;
    double lastAnnounce = 0;
    // Client
    std::map<uint64_t, uint64_t> hostDigests;       // to compare once this peer is idle
    std::map<uint64_t, double> requested;           // in flight, by the time asked
    std::deque<uint64_t> toRequest;                 // nearest first
    std::map<uint64_t, Assembly> assemblies;
    std::vector<std::pair<uint64_t, std::vector<PlateRecord>>> readyStates;  // complete, waiting for an idle peer
    bool catchingUp = false;
    bool hostListReceived = false;
    size_t catchUpTotal = 0, catchUpDone = 0;
    double lastRequestAt = 0;
    double lastCheck = 0;

    void IndexStructures();
    // Takes in the networked structures registered since the last look, once their objects are spawned.
    void IndexNetworkedStructures();
    void Add(uint64_t id, SceneObject* root, bool networked);
    void Track();
    // Digests of the structures changed within kRecentChange that have been still for kSettle.
    std::vector<StructureDigestEntry> RecentlySettled();
    void AnnounceChanges();
    void SendQueuedStates();
    void CompareWithHost();
    void RequestMissing();
    void ApplyReadyStates();
    void FinishCatchUp(uint64_t id);
    void ReleaseBodiesInside(Transform& root, const std::vector<PlateRecord>& plates);

    void OnHello(const ServerRpcParams& params);
    void OnDigests(bool full, const std::vector<StructureDigestEntry>& entries);
    void OnRequest(uint64_t id, const ServerRpcParams& params);
    void OnCheck(const std::vector<StructureDigestEntry>& entries, const ServerRpcParams& params);
    void CheckOwnChanges();
    void OnState(const StructureStateBytes& part);
};
