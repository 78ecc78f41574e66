// The plates' box mesh with chosen faces left out, one mesh per set of faces, so a structure's combined mesh can skip
// faces that neighbouring plates cover.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

class Mesh;
struct Vector3;

class BoxFaceVariants {
public:
    // `box` without the faces in `mask` (bits as PlateFaceCulling::FaceBit). A variant still stands for the whole
    // unit box, so a combine still records the plate's box part for the collider even with every face left out.
    // A mesh that is not an axis-aligned unit box with one sub-mesh is returned unchanged for every mask.
    const std::shared_ptr<Mesh>& Get(const std::shared_ptr<Mesh>& box, uint8_t mask);

    // The face a unit-box vertex lies on (axis * 2, plus one on the negative side), from its normal; -1 when the
    // normal is not along one axis.
    static int FaceOf(const Vector3& normal);

private:
    const Mesh* variantsOf = nullptr;  // variants[0] holds it, so the address cannot be reused meanwhile
    std::array<std::shared_ptr<Mesh>, 64> variants;
    void Build(const std::shared_ptr<Mesh>& box);
};
