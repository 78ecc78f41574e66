// Bringing a late joiner's structures up to date on Town: 100 rocket hits on the host's copy, then the bytes and
// time of the states of every structure that differs from the map (encode on the host, decode and rebuild on a
// fresh copy of the map, as the joiner does), and the cost of a structure's digest after each rebuild.
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "DamageBench.h"
#include "platform/content/ContentPaths.h"
#include "platform/core/Log.h"
#include "platform/core/Random.h"
#include "structures/StructureState.h"
#include "structures/StructureSync.h"

using namespace bench;

namespace {
// What the host hands to the joiner for one structure: the encoded parts, and the digest of the
// plates they were made from, which the joiner's rebuilt copy is compared with.
struct Sent {
    uint64_t digest;
    std::vector<std::vector<uint8_t>> parts;
};

// Both callers make the engine current first. False means that the map could not be loaded or that
// no StructureSync exists after the first step; main then exits with 1.
bool LoadTown(Engine& engine) {
    engine.SetHeadless(true);
    engine.InstallServices();
    if (!engine.Scenes().LoadBuildList()) return false;
    int index = engine.Scenes().IndexFromName("Town");
    if (index < 0 || !engine.Scenes().LoadSceneNow(index)) return false;
    engine.Step(0.02f);  // the structures register and are indexed
    return StructureSync::instance != nullptr;
}

// An id of 0 counts as no id, so such a root is left out of the map and of the structure count
// taken from its size.
std::map<uint64_t, uint64_t> Digests(Engine& engine) {
    std::map<uint64_t, uint64_t> out;
    for (SceneObject* root : engine.FindGameObjectsWithTag("QuadTreeParent"))
        if (uint64_t id = StructureSync::instance->IdOf(root)) out[id] = StructureState::DigestOf(*root->transform());
    return out;
}
}  // namespace

int main(int argc, char** argv) {
    Log::SetMinimumStderrLevel(LogLevel::Error);
    ContentPaths::SetRoot(argc > 1 ? argv[1] : SHATTERBOX_CONTENT_DIR);
    const Request rocket{"rocket", 6, 0.2f, 5.0f};
    std::map<uint64_t, Sent> states;
    size_t structures = 0;
    {
        Engine host;
        Engine::SetCurrent(&host);
        if (!LoadTown(host)) return 1;
        const auto authored = Digests(host);
        structures = authored.size();
        // Held as Refs because hits can destroy a root: get() then gives null, where a plain
        // pointer would dangle for the rest of the loop.
        std::vector<Ref<SceneObject>> roots;
        for (SceneObject* o : host.FindGameObjectsWithTag("QuadTreeParent")) roots.emplace_back(o);
        // A fixed seed makes the picks below repeatable from run to run.
        Random::InitState(2024);
        std::vector<double> digestUs, perPlateNs;
        for (int hit = 0; hit < 100; ++hit) {
            Ref<SceneObject> chosen = roots[static_cast<size_t>(Random::Range(0, static_cast<int>(roots.size())))];
            SceneObject* root = chosen.get();
            // A pick that is gone or has no plates still uses up one of the 100 rounds, so fewer
            // hits may land.
            if (!root || root->transform()->childCount() == 0) continue;
            Transform* plate = root->transform()->GetChild(Random::Range(0, root->transform()->childCount()));
            TimePasses(host, rocket, plate->position(), root->transform()->right(), root->transform()->up());
            root = chosen.get();  // the hit may have taken its last plate
            if (!root) continue;
            auto t0 = Clock::now();
            uint64_t d = StructureState::DigestOf(*root->transform());
            double ms = Ms(Clock::now() - t0);
            (void)d;
            digestUs.push_back(ms * 1000);
            // The plate count is taken after the hit, with at least 1 as divisor. For example,
            // 0.05 ms over 200 plates gives 50 us for the digest and 250 ns a plate.
            perPlateNs.push_back(ms * 1e6 / std::max(1, Plates(root)));
        }
        const auto now = Digests(host);
        // Finding the current digests is left out of this time; reading the plates, digesting
        // them, encoding and storing the parts are in it.
        auto t0 = Clock::now();
        size_t bytes = 0, plates = 0;
        for (auto& [id, digest] : now) {
            // at() throws for an id missing from the first digests, so this relies on hits adding
            // no structure with a new id.
            if (authored.at(id) == digest) continue;
            SceneObject* root = StructureSync::instance->RootOf(id);
            std::vector<PlateRecord> p = root ? StructureState::ReadPlates(*root->transform()) : std::vector<PlateRecord>{};
            plates += p.size();
            Sent s{StructureState::Digest(p), StructureState::Encode(id, StructureState::Digest(p), p)};
            for (auto& part : s.parts) bytes += part.size();
            states[id] = std::move(s);
        }
        double encodeMs = Ms(Clock::now() - t0);
        std::printf("Town after 100 rocket hits: %zu of %zu structures differ from the map, %zu plates\n", states.size(),
                    structures, plates);
        std::printf("  late joiner's states: %zu bytes (%.1f bytes a plate), encoded in %.1f ms on the host\n", bytes,
                    plates ? static_cast<double>(bytes) / static_cast<double>(plates) : 0.0, encodeMs);
        std::printf("  digest after a rebuild: median %.1f us (%.1f ns a plate)\n", Median(digestUs), Median(perPlateNs));
    }
    Engine joiner;
    Engine::SetCurrent(&joiner);
    if (!LoadTown(joiner)) return 1;
    // Loading the map is not timed, but the check digest of each structure is, along with decoding
    // and rebuilding.
    auto t0 = Clock::now();
    size_t equal = 0;
    for (auto& [id, sent] : states) {
        // A state may span several parts; their plates are joined in the order Encode gave them
        // before anything is replaced.
        std::vector<PlateRecord> plates;
        for (auto& bytes : sent.parts) {
            StructureStatePart part;
            std::string why;
            if (!StructureState::DecodePart(bytes, part, why)) return 2;
            plates.insert(plates.end(), part.plates.begin(), part.plates.end());
        }
        SceneObject* root = StructureSync::instance->RootOf(id);
        // A structure the joiner lacks is not counted as equal, so the run ends with 3.
        if (!root) continue;
        StructureState::ReplacePlates(*root->transform(), plates);
        DestructionManager::instance->OptimizeStructure(root, false);
        // The root may be gone after the rebuild, which is right only if the host sent no plates;
        // otherwise the digests must match.
        if (!root->IsAlive() ? plates.empty() : StructureState::DigestOf(*root->transform()) == sent.digest) ++equal;
    }
    double applyMs = Ms(Clock::now() - t0);
    std::printf("  decoded and rebuilt on the joiner in %.1f ms; %zu of %zu structures equal to the host's\n", applyMs,
                equal, states.size());
    // 3 means at least one structure differs; 1 is a failed load and 2 a part that did not decode.
    return equal == states.size() ? 0 : 3;
}
