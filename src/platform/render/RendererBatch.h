// Draws the meshes of several renderers of one material as one mesh in world space, so they cost one draw call.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/render/Renderer.h"
#include "platform/scene/Ref.h"

// Each member's drawn mesh is copied, placed by its world matrix, into a sub-mesh of its own (in member order).
// The batch draws a member only while the member is exactly as it was copied: enabled, not culled by its LOD
// group, drawing the same mesh at the same version, at the same world pose, with the batch's material and shadow
// flags (a pose set to what it was counts as the same). Otherwise the batch leaves that sub-mesh out and the member draws itself, in the same frame (see
// Covers): a hole or a move never shows late, and a dead member simply drops out. Refresh copies changed members
// anew. The batch's object should stay at the origin, unrotated and unscaled.
class RendererBatch final : public Renderer {
public:
    ~RendererBatch() override;

    // Replaces the members and copies each one. A member that cannot be copied (no normals, vertex colours, more
    // than one sub-mesh, bones, another material or shadow flags than the first member's, or held by another
    // batch) is kept but left out: it draws itself.
    void SetMembers(const std::vector<Renderer*>& members);
    // Copies anew every member whose drawn mesh changed, while nothing else about it did: in place when the new
    // mesh fits the room its vertices have, else in new room at the end. Only its vertices and the indices from
    // its own on are named, so only they are uploaded. Once unused room outweighs used, every member is copied
    // again instead. Returns how many members were copied.
    int Refresh();
    // Copies every member again from scratch (their room fitted to their present meshes).
    void Rebuild();

    // True while this batch draws `member` in its place.
    bool Covers(const Renderer& member) const;
    // True when some member is left out because it moved, died, was switched off or changed its material or
    // shadow flags: Refresh does not bring those back, the owner of the batch decides what to do with them.
    bool HasLostMembers() const;
    std::vector<Ref<Renderer>> Members() const;
    size_t memberCount() const { return members.size(); }

    const Mesh* DrawnMesh() const override { return mesh.get(); }
    bool DrawsSubMesh(int subMesh) const override;

protected:
    void OnKilled() override;

private:
    struct Member {
        Ref<Renderer> renderer;
        bool copied = false;
        // What the copy was made from.
        const Mesh* mesh = nullptr;
        uint64_t meshVersion = 0;
        Matrix4x4 model;
        mutable uint64_t worldVersion = 0;  // taken up again when the pose was set but stayed the same
        // Its room in the batch's mesh: vertices (with room to grow), and its sub-mesh of indices.
        uint32_t vertexStart = 0, vertexRoom = 0, indexStart = 0, indexCount = 0;
    };
    std::vector<Member> members;
    std::shared_ptr<Mesh> mesh = std::make_shared<Mesh>();
    size_t unusedVertices = 0;  // room left behind by members that outgrew theirs

    enum class State { Current, MeshChanged, Lost };
    State StateOf(const Member& m) const;
    bool Copyable(const Renderer& r, const Mesh* drawn) const;
    // Writes the member's present mesh into its room; false when it does not fit.
    bool Write(size_t slot);
    void Release();
};
