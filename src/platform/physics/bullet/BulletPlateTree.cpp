/*
 * Writes btDbvt nodes directly instead of going through the tree's own insert and remove.
 * BuildPlateTree fills an empty tree by recursive median splits, and the later edits keep three
 * things true: an inner node's volume is the merge of its two children, parent and child links
 * agree, and m_leaves matches the leaves. PairNearby works on volumes alone and tells which old
 * box a new one may replace or hang beside; the leaf functions then relink nodes and refit upwards
 * from the place they touched.
 */
#include "platform/physics/bullet/BulletPlateTree.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace bulletworld {
namespace {
// A leaf still to be made. The child index travels with the centre, because nth_element reorders
// these items while the volumes stay in child order.
struct Item {
    float centre[3];
    int child;
};

// As btDbvt makes its nodes, so that it frees them as its own.
btDbvtNode* NewNode(btDbvtNode* parent) {
    auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
    node->parent = parent;
    // A null second child is what makes a btDbvtNode a leaf, so a new node counts as one until
    // childs[1] is set.
    node->childs[0] = node->childs[1] = nullptr;
    return node;
}

// Needs at least one item. The node is allocated before its subtrees, which gives the depth-first
// layout, and its volume is merged last, once both children have theirs.
btDbvtNode* Build(Item* begin, Item* end, btDbvtNode* parent, btAlignedObjectArray<btCompoundShapeChild>& children,
                  const std::vector<btDbvtVolume>& volumes) {
    btDbvtNode* node = NewNode(parent);
    if (end - begin == 1) {
        node->volume = volumes[size_t(begin->child)];
        node->data = reinterpret_cast<void*>(intptr_t(begin->child));  // read back as dataAsInt
        children[begin->child].m_node = node;
        return node;
    }
    float lo[3], hi[3];
    for (int a = 0; a < 3; ++a) lo[a] = hi[a] = begin->centre[a];
    for (const Item* it = begin + 1; it != end; ++it)
        for (int a = 0; a < 3; ++a) {
            lo[a] = std::min(lo[a], it->centre[a]);
            hi[a] = std::max(hi[a], it->centre[a]);
        }
    // The strict comparison keeps the lower axis on a tie, so items with identical centres split
    // along x.
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
    // Splits by count, not by position: 5 items give 2 and 3. Both halves hold at least one item,
    // so the recursion ends even when all centres coincide.
    Item* mid = begin + (end - begin) / 2;
    std::nth_element(begin, mid, end, [axis](const Item& x, const Item& y) { return x.centre[axis] < y.centre[axis]; });
    node->childs[0] = Build(begin, mid, node, children, volumes);
    node->childs[1] = Build(mid, end, node, children, volumes);
    Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
    return node;
}
}  // namespace

btDbvtVolume ChildVolume(const btCompoundShapeChild& child) {
    btVector3 lo, hi;
    child.m_childShape->getAabb(child.m_transform, lo, hi);
    return btDbvtVolume::FromMM(lo, hi);
}

void BuildPlateTree(btDbvt& tree, btAlignedObjectArray<btCompoundShapeChild>& children) {
    const int n = children.size();
    if (n == 0) return;
    std::vector<btDbvtVolume> volumes;
    std::vector<Item> items;
    volumes.reserve(size_t(n));
    items.reserve(size_t(n));
    for (int i = 0; i < n; ++i) {
        volumes.push_back(ChildVolume(children[i]));
        const btVector3 c = volumes.back().Center();
        items.push_back({{float(c.x()), float(c.y()), float(c.z())}, i});
    }
    // The root is overwritten without freeing what was there, hence the need for an empty tree.
    tree.m_root = Build(items.data(), items.data() + n, nullptr, children, volumes);
    // Set by hand, since btDbvt counts leaves in its own insert, which is bypassed here.
    tree.m_leaves = n;
}

namespace {
// 16 bits per axis, interleaved.
uint64_t Spread(uint64_t v) {
    // Moves bit i to bit 3i, leaving two free bits after each for the other axes: binary 11
    // becomes 1001. The top bit lands at 45, so with a shift of up to 2 a key fits in 48 bits.
    v &= 0xFFFF;
    v = (v | (v << 16)) & 0x0000FF0000FFull;
    v = (v | (v << 8)) & 0x00F00F00F00Full;
    v = (v | (v << 4)) & 0x0C30C30C30C3ull;
    v = (v | (v << 2)) & 0x249249249249ull;
    return v;
}

uint64_t MortonKey(const btVector3& p, const btVector3& lo, const btVector3& scale) {
    uint64_t key = 0;
    for (int a = 0; a < 3; ++a) {
        // With lo 0 and a size of 10 the scale is 6553.5, so a centre at 5 lands in cell 32767.
        // Clamping comes before the cast, as a negative float has no defined unsigned value;
        // centres outside the space share the edge cells.
        const btScalar t = std::clamp((p[a] - lo[a]) * scale[a], btScalar(0), btScalar(65535));
        key |= Spread(uint64_t(t)) << a;
    }
    return key;
}

bool Near(const btDbvtVolume& a, const btDbvtVolume& b) {
    // Extents are half sizes, so the reach is four times the sum of both half diagonals: about 6.9
    // between the centres of two unit cubes.
    const btScalar reach = 4 * (a.Extents().length() + b.Extents().length());
    return (a.Center() - b.Center()).length2() <= reach * reach;
}
}  // namespace

namespace {
struct Keyed {
    uint64_t key;
    float x, y, z;
    uint32_t index;
};

// By key, a byte at a time (48 bits): a hole's few thousand boxes sort several times faster than by comparisons.
void SortByKey(std::vector<Keyed>& v) {
    if (v.size() < 2) return;
    thread_local std::vector<Keyed> other;
    other.resize(v.size());
    for (int shift = 0; shift < 48; shift += 8) {
        size_t count[257] = {};
        // Counts sit one slot up, so that the running sum turns count[b] into the first output
        // slot for byte b. Bytes 2, 0, 2 put the 0 at slot 0 and the 2s from slot 1. Equal bytes
        // keep their order, which the passes over higher bytes rely on.
        for (const Keyed& k : v) ++count[((k.key >> shift) & 0xFF) + 1];
        if (count[((v.front().key >> shift) & 0xFF) + 1] == v.size()) continue;  // all share this byte
        for (int b = 0; b < 256; ++b) count[b + 1] += count[b];
        for (const Keyed& k : v) other[count[(k.key >> shift) & 0xFF]++] = k;
        v.swap(other);
    }
}

void Key(const std::vector<btDbvtVolume>& volumes, const btVector3& lo, const btVector3& scale, std::vector<Keyed>& out) {
    out.resize(volumes.size());
    for (size_t i = 0; i < volumes.size(); ++i) {
        const btVector3 c = volumes[i].Center();
        out[i] = {MortonKey(c, lo, scale), float(c.x()), float(c.y()), float(c.z()), uint32_t(i)};
    }
    SortByKey(out);
}
}  // namespace

void PairNearby(const std::vector<btDbvtVolume>& gone, const std::vector<btDbvtVolume>& come, const btDbvtVolume& space,
                std::vector<int>& partner, std::vector<int>& anchor) {
    partner.assign(come.size(), -1);
    anchor.assign(come.size(), -1);
    if (gone.empty() || come.empty()) return;
    const btVector3 lo = space.Mins(), size = space.Maxs() - space.Mins();
    btVector3 scale;
    // A flat axis gets scale 0, so it adds nothing to the keys and nothing is divided by zero.
    for (int a = 0; a < 3; ++a) scale[a] = size[a] > 0 ? btScalar(65535) / size[a] : 0;
    thread_local std::vector<Keyed> goneOrder, comeOrder;
    thread_local std::vector<char> taken;
    Key(gone, lo, scale, goneOrder);
    Key(come, lo, scale, comeOrder);
    taken.assign(gone.size(), 0);
    // Boxes close in that order are mostly close in space: the nearest of a few on either side is taken.
    constexpr long kWindow = 6;
    const long n = long(goneOrder.size());
    long mid = 0;
    // Both lists are in key order, so `mid` moves forward only and the whole pairing stays linear
    // apart from the small window.
    for (const Keyed& c : comeOrder) {
        while (mid < n && goneOrder[size_t(mid)].key < c.key) ++mid;
        long free = -1, any = -1;
        float freeDistance = 0, anyDistance = 0;
        // At most 12 candidates, from mid - 6 to mid + 5, cut off at the ends of the list.
        for (long k = std::max(0L, mid - kWindow), end = std::min(n, mid + kWindow); k < end; ++k) {
            const Keyed& g = goneOrder[size_t(k)];
            const float dx = g.x - c.x, dy = g.y - c.y, dz = g.z - c.z, d = dx * dx + dy * dy + dz * dz;
            if (any < 0 || d < anyDistance) any = long(g.index), anyDistance = d;
            if (!taken[g.index] && (free < 0 || d < freeDistance)) free = long(g.index), freeDistance = d;
        }
        // Greedy: the first in key order claims the old box, and later ones must find another or
        // settle for an anchor.
        if (free >= 0 && Near(gone[size_t(free)], come[c.index])) {
            partner[c.index] = int(free);
            taken[size_t(free)] = 1;
        } else if (any >= 0 && taken[size_t(any)] && Near(gone[size_t(any)], come[c.index])) {
            anchor[c.index] = int(any);
        }
    }
}

namespace {
// The volumes from `node` up, until one comes out as it was.
void RefitFrom(btDbvtNode* node) {
    // A volume depends on nothing but its two children, so once one comes out unchanged those
    // above it are right as well. Must start at an inner node or null.
    for (; node; node = node->parent) {
        const btDbvtVolume before = node->volume;
        Merge(node->childs[0]->volume, node->childs[1]->volume, node->volume);
        if (!NotEqual(before, node->volume)) break;
    }
}

void ReplaceInParent(btDbvt& tree, btDbvtNode* parent, btDbvtNode* was, btDbvtNode* now) {
    now->parent = parent;
    if (!parent) {
        tree.m_root = now;
        return;
    }
    parent->childs[parent->childs[0] == was ? 0 : 1] = now;
}

// `leaf` beside `anchor`, under `fork` (a node not in the tree).
void Hang(btDbvt& tree, btDbvtNode* leaf, btDbvtNode* anchor, btDbvtNode* fork) {
    // Read first, since the anchor's parent link is overwritten below. The fork's volume must also
    // be merged before the refit, which starts at this node and reads it.
    btDbvtNode* up = anchor->parent;
    ReplaceInParent(tree, up, anchor, fork);
    fork->childs[0] = anchor;
    fork->childs[1] = leaf;
    anchor->parent = fork;
    leaf->parent = fork;
    Merge(anchor->volume, leaf->volume, fork->volume);
    RefitFrom(up);
}
}  // namespace

void RefitLeaf(btDbvtNode* leaf, const btDbvtVolume& volume) {
    leaf->volume = volume;
    RefitFrom(leaf->parent);
}

void MoveLeafBeside(btDbvt& tree, btDbvtNode* leaf, btDbvtNode* anchor, const btDbvtVolume& volume) {
    btDbvtNode* parent = leaf->parent;
    if (leaf == anchor || !parent) {  // alone in the tree, it cannot hang anywhere else
        RefitLeaf(leaf, volume);
        return;
    }
    // Its sibling takes its parent's place; the parent node becomes the fork beside the anchor.
    btDbvtNode* sibling = parent->childs[parent->childs[0] == leaf ? 1 : 0];
    btDbvtNode* up = parent->parent;
    ReplaceInParent(tree, up, parent, sibling);
    // Closes the gap before the leaf is hung again. If the anchor is the sibling, it now hangs
    // under `up`, and Hang puts the old parent back between them.
    RefitFrom(up);
    leaf->volume = volume;
    Hang(tree, leaf, anchor, parent);
}

btDbvtNode* InsertLeafBeside(btDbvt& tree, btDbvtNode* anchor, const btDbvtVolume& volume, int index) {
    btDbvtNode* leaf = NewNode(nullptr);
    leaf->volume = volume;
    leaf->data = reinterpret_cast<void*>(intptr_t(index));
    Hang(tree, leaf, anchor, NewNode(nullptr));
    ++tree.m_leaves;
    return leaf;
}

namespace {
char goneMark;  // the data of a leaf on its way out
// The leaf test comes first because `data` shares its storage with childs[0], which in an inner
// node is a pointer.
bool Gone(const btDbvtNode* n) { return n->isleaf() && n->data == &goneMark; }
}  // namespace

// List each leaf once, as the count drops by the size of the list. With root R over A(a, b) and B,
// removing a and b first turns A into a leaf that goes; then A is unlinked, B becomes the root,
// and a, b, A and R are freed.
void RemoveLeaves(btDbvt& tree, const std::vector<btDbvtNode*>& leaves) {
    if (leaves.empty()) return;
    thread_local std::vector<btDbvtNode*> freed;
    freed.clear();
    for (btDbvtNode* leaf : leaves) leaf->data = &goneMark;
    // A fork whose two children both go becomes a leaf that goes; its children are freed at the end. A node
    // whose parent became such a leaf is out already.
    for (btDbvtNode* node : leaves) {
        if (node->parent && node->parent->isleaf()) continue;
        for (btDbvtNode* parent = node->parent; parent; node = parent, parent = node->parent) {
            btDbvtNode* sibling = parent->childs[parent->childs[0] == node ? 1 : 0];
            if (!Gone(sibling)) break;
            freed.push_back(node);
            freed.push_back(sibling);
            // Clearing the second child makes the fork a leaf; the mark then overwrites the first
            // child pointer, so both children must be in `freed` by now.
            parent->childs[1] = nullptr;
            parent->data = &goneMark;
        }
    }
    // The topmost leaf that goes above each: unlinked once, its sibling taking its parent's place.
    for (btDbvtNode* node : leaves) {
        while (node->parent && node->parent->isleaf()) node = node->parent;
        if (!Gone(node)) continue;  // unlinked already from another of its leaves
        // Dropping the mark tells later leaves of the same subtree that it is already unlinked.
        node->data = nullptr;
        freed.push_back(node);
        btDbvtNode* parent = node->parent;
        if (!parent) {
            tree.m_root = nullptr;
            continue;
        }
        btDbvtNode* sibling = parent->childs[parent->childs[0] == node ? 1 : 0];
        btDbvtNode* up = parent->parent;
        ReplaceInParent(tree, up, parent, sibling);
        freed.push_back(parent);
        RefitFrom(up);
    }
    // Freed last, because the climbs above still read parent links of nodes that are already out.
    for (btDbvtNode* n : freed) btAlignedFree(n);
    tree.m_leaves -= int(leaves.size());
}
}  // namespace bulletworld
