// The box tree of a structure's compound: built at once and refitted in place, where btDbvt would insert and
// remove one leaf at a time.
#pragma once

#include <BulletCollision/BroadphaseCollision/btDbvt.h>
#include <btBulletCollisionCommon.h>

#include <vector>

namespace bulletworld {
// Fills the empty `tree` with one leaf per child (its data the child's index, the child's m_node set), split at
// the median of the centres along their widest spread. Balanced, and laid out depth first, so that boxes near
// each other also lie near each other in memory: an update around a hole touches few cache lines.
void BuildPlateTree(btDbvt& tree, btAlignedObjectArray<btCompoundShapeChild>& children);

// Gives `leaf` a new volume and brings the volumes above it up to date, keeping where the leaf hangs: for a box
// that takes the place of one close by, far cheaper than taking the leaf out and inserting it from the root.
void RefitLeaf(btDbvtNode* leaf, const btDbvtVolume& volume);
// Takes `leaf` out of where it hangs and hangs it, with a new volume, beside `anchor` (a leaf near that volume):
// no walk down from the root, and the tree keeps its count of nodes.
void MoveLeafBeside(btDbvt& tree, btDbvtNode* leaf, btDbvtNode* anchor, const btDbvtVolume& volume);
// A new leaf beside `anchor`, as btDbvt::insert would make it (data: `index`) but without the walk from the root.
btDbvtNode* InsertLeafBeside(btDbvt& tree, btDbvtNode* anchor, const btDbvtVolume& volume, int index);

// Takes these leaves out of the tree at once and frees them. Leaves that go together (a hole) mostly fill whole
// subtrees, which leave with one unlink and one refit each instead of one per leaf.
void RemoveLeaves(btDbvt& tree, const std::vector<btDbvtNode*>& leaves);

// For each volume of `come`, one of `gone` near it: `partner` one that no other takes, else `anchor` one taken
// already (-1: none near). Neighbours in the Morton order of their centres within `space` are looked at.
void PairNearby(const std::vector<btDbvtVolume>& gone, const std::vector<btDbvtVolume>& come, const btDbvtVolume& space,
                std::vector<int>& partner, std::vector<int>& anchor);

// The volume of a child's box in the compound, as the compound's own tree holds it.
btDbvtVolume ChildVolume(const btCompoundShapeChild& child);
}  // namespace bulletworld
