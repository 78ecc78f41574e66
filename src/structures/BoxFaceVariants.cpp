/*
 * Makes versions of a box mesh with chosen faces left out, one per bit mask, and keeps them for
 * the box last asked for. Get rebuilds the set when the box changes.
 */
#include "structures/BoxFaceVariants.h"

#include <vector>

#include "platform/render/Mesh.h"

// Axis times two, plus one for the negative side: +x is 0, and (0, -1, 0) gives 1 * 2 + 1 = 3.
// Tilted normals give -1.
int BoxFaceVariants::FaceOf(const Vector3& n) {
    for (int a = 0; a < 3; ++a)
        if ((n[a] == 1.0f || n[a] == -1.0f) && n[(a + 1) % 3] == 0 && n[(a + 2) % 3] == 0) return a * 2 + (n[a] < 0);
    return -1;
}

void BoxFaceVariants::Build(const std::shared_ptr<Mesh>& box) {
    variantsOf = box.get();
    // Every mask starts as the full box, so each early return below leaves a usable answer. Entry
    // 0 stays the box, which keeps it alive and its address unique for the comparison in Get.
    for (auto& v : variants) v = box;
    const Mesh& m = *box;
    if (!m.isBox || m.subMeshCount() != 1 || m.normals.size() != m.vertices.size() || !m.boneIndices.empty()) return;
    std::vector<int> face(m.vertices.size());
    for (size_t v = 0; v < m.vertices.size(); ++v)
        if ((face[v] = FaceOf(m.normals[v])) < 0) return;
    for (size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const uint32_t a = m.indices[t], b = m.indices[t + 1], c = m.indices[t + 2];
        if (a >= face.size() || b >= face.size() || c >= face.size()) return;
        if (face[a] != face[b] || face[a] != face[c]) return;
    }
    for (unsigned mask = 1; mask < variants.size(); ++mask) {
        auto v = std::make_shared<Mesh>();
        v->name = m.name + " (some faces left out)";
        v->isBox = true;
        std::vector<int32_t> remap(m.vertices.size(), -1);
        for (size_t i = 0; i < m.vertices.size(); ++i) {
            // Bit f drops face f: mask 9 (bits 0 and 3) drops +x and -y.
            if (mask & (1u << face[i])) continue;
            remap[i] = static_cast<int32_t>(v->vertices.size());
            v->vertices.push_back(m.vertices[i]);
            v->normals.push_back(m.normals[i]);
            if (!m.uv.empty()) v->uv.push_back(m.uv[i]);
        }
        // Testing one corner is enough, since all three were found to share a face.
        for (size_t t = 0; t + 2 < m.indices.size(); t += 3)
            if (remap[m.indices[t]] >= 0)
                for (int k = 0; k < 3; ++k) v->indices.push_back(static_cast<uint32_t>(remap[m.indices[t + k]]));
        v->RecalculateBounds();
        variants[mask] = std::move(v);
    }
}

const std::shared_ptr<Mesh>& BoxFaceVariants::Get(const std::shared_ptr<Mesh>& box, uint8_t mask) {
    if (variantsOf != box.get()) Build(box);
    return variants[mask & 63u];
}
