// Merges the rigidly attached mesh parts below an object into one mesh per look, to save draw calls.
#pragma once

#include <memory>
#include <vector>

#include "platform/scene/Behaviour.h"
#include "platform/scene/Ref.h"

class Material;
class Mesh;
class MeshRenderer;

// On Start, every active MeshFilter+MeshRenderer in this object's subtree (this object included) is merged,
// except subtrees below a child that carries its own StaticMeshBatch, a Rigidbody, an Animator, a
// SkinnedMeshRenderer or a LODGroup (those move or hide on their own). The merged parts keep their objects,
// colliders and scripts; only their renderers are disabled. Child objects of this one draw the batch, so
// hiding this object hides it.
// Parts are taken as they are at Start: moving a part, changing its mesh or material, or showing a part that
// was inactive then does not change the batch (a part inactive at Start keeps drawing on its own). Hiding a
// merged part and showing it again does: its material's mesh is rebuilt in the next LateUpdate.
// Materials that differ only in colour share one mesh: each part's colour goes into its vertex colours and the
// mesh is drawn with a white copy of the first of them.
class StaticMeshBatch final : public Behaviour {
public:
    // The renderers drawing the merged meshes (one per look, shadow setting and layer).
    std::vector<Ref<MeshRenderer>> BatchRenderers() const;
    int mergedPartCount() const { return mergedParts; }

private:
    void Start() override;
    void LateUpdate() override;
    void Build();

    struct Source {
        Ref<MeshRenderer> part;
        std::shared_ptr<Mesh> mesh;  // one sub-mesh of the part's mesh
        std::shared_ptr<Material> material;
        bool shown = true;
    };
    struct Group {
        std::shared_ptr<Material> material;  // the first part's; replaced by a white copy once colours differ
        bool castShadows = true;
        bool receiveShadows = true;
        int layer = 0;
        std::vector<Source> sources;
        std::shared_ptr<Mesh> mesh;
        Ref<MeshRenderer> renderer;
    };
    std::vector<Group> groups;
    int mergedParts = 0;
    bool built = false;

    bool Combine(Group& g);
};
