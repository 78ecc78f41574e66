// Cost of finding the hidden plate faces of a 10,000-plate wall: counted afresh (as when a structure is registered)
// and kept up to date after a hit that splits some plates and removes others (as on every rebuild).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "structures/PlateFaceCulling.h"

namespace {
using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::vector<PlatePose> Wall(int side, float plate) {
    std::vector<PlatePose> p;
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            p.push_back({Vector3(0, (j + 0.5f) * plate, (i - side / 2.0f + 0.5f) * plate), Quaternion::identity,
                         Vector3(0.2f, plate, plate)});
    return p;
}

// A rifle-sized hit: `splits` plates near the middle replaced by their quarters at the end, and `removed` of
// those quarters gone.
std::vector<PlatePose> Hit(std::vector<PlatePose> p, int splits, int removed) {
    const size_t mid = p.size() / 2;
    std::vector<PlatePose> pieces;
    for (int k = 0; k < splits; ++k) {
        PlatePose parent = p[mid + static_cast<size_t>(k)];
        for (int a = 0; a < 2; ++a)
            for (int b = 0; b < 2; ++b)
                pieces.push_back({parent.position + Vector3(0, (a - 0.5f) * parent.scale.y * 0.5f,
                                                            (b - 0.5f) * parent.scale.z * 0.5f),
                                  parent.rotation, Vector3(parent.scale.x, parent.scale.y * 0.5f, parent.scale.z * 0.5f)});
    }
    p.erase(p.begin() + static_cast<std::ptrdiff_t>(mid), p.begin() + static_cast<std::ptrdiff_t>(mid + splits));
    pieces.erase(pieces.begin(), pieces.begin() + std::min<std::ptrdiff_t>(removed, static_cast<std::ptrdiff_t>(pieces.size())));
    p.insert(p.end(), pieces.begin(), pieces.end());
    return p;
}
}  // namespace

int main() {
    const std::vector<PlatePose> wall = Wall(100, 0.3f), hit = Hit(wall, 40, 40);
    std::vector<uint8_t> masks;
    std::vector<double> fresh, kept, unchanged;
    for (int run = 0; run < 15; ++run) {
        PlateFaceCulling c;
        auto t0 = Clock::now();
        c.Update(wall, masks);
        auto t1 = Clock::now();
        c.Update(hit, masks);
        auto t2 = Clock::now();
        c.Update(hit, masks);
        auto t3 = Clock::now();
        fresh.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
        kept.push_back(std::chrono::duration<double, std::milli>(t2 - t1).count());
        unchanged.push_back(std::chrono::duration<double, std::milli>(t3 - t2).count());
    }
    int hidden = 0;
    for (uint8_t m : masks)
        for (int b = 0; b < 6; ++b) hidden += (m >> b) & 1;
    std::printf("wall of %zu plates: counted afresh %.3f ms, after a hit (%zu plates, 40 split, 40 pieces gone) %.3f ms, "
                "unchanged %.3f ms; %d of %zu faces hidden (medians of 15)\n",
                wall.size(), Median(fresh), hit.size(), Median(kept), Median(unchanged), hidden, hit.size() * 6);
    return 0;
}
