#include "platform/physics/bullet/BulletPlateTree.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <vector>

namespace bulletworld {
namespace {
struct Item {
    float centre[3];
    int child;
};

// As btDbvt makes its nodes, so that it frees them as its own.
btDbvtNode* NewNode(btDbvtNode* parent) {
    auto* node = new (btAlignedAlloc(sizeof(btDbvtNode), 16)) btDbvtNode();
    node->parent = parent;
    node->childs[0] = node->childs[1] = nullptr;
    return node;
}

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
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (hi[a] - lo[a] > hi[axis] - lo[axis]) axis = a;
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
    tree.m_root = Build(items.data(), items.data() + n, nullptr, children, volumes);
    tree.m_leaves = n;
}

namespace {
// 16 bits per axis, interleaved.
uint64_t Spread(uint64_t v) {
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
        const btScalar t = std::clamp((p[a] - lo[a]) * scale[a], btScalar(0), btScalar(65535));
        key |= Spread(uint64_t(t)) << a;
    }
    return key;
}

bool Near(const btDbvtVolume& a, const btDbvtVolume& b) {
    const btScalar reach = 4 * (a.Extents().length() + b.Extents().length());
    return (a.Center() - b.Center()).length2() <= reach * reach;
}
}  // namespace

void PairNearby(const std::vector<btDbvtVolume>& gone, const std::vector<btDbvtVolume>& come, const btDbvtVolume& space,
                std::vector<int>& partner, std::vector<int>& anchor) {
    partner.assign(come.size(), -1);
    anchor.assign(come.size(), -1);
    if (gone.empty() || come.empty()) return;
    const btVector3 lo = space.Mins(), size = space.Maxs() - space.Mins();
    btVector3 scale;
    for (int a = 0; a < 3; ++a) scale[a] = size[a] > 0 ? btScalar(65535) / size[a] : 0;
    struct Entry {
        uint64_t key;
        float x, y, z;
        uint32_t index;
        bool operator<(const Entry& o) const { return key < o.key; }
    };
    thread_local std::vector<Entry> order;
    thread_local std::vector<char> taken;
    order.resize(gone.size());
    for (size_t i = 0; i < gone.size(); ++i) {
        const btVector3 c = gone[i].Center();
        order[i] = {MortonKey(c, lo, scale), float(c.x()), float(c.y()), float(c.z()), uint32_t(i)};
    }
    std::sort(order.begin(), order.end());
    taken.assign(gone.size(), 0);
    // Boxes close in that order are mostly close in space: the nearest of a few on either side is taken.
    constexpr long kWindow = 6;
    const long n = long(order.size());
    for (size_t c = 0; c < come.size(); ++c) {
        const btVector3 centre = come[c].Center();
        const float cx = float(centre.x()), cy = float(centre.y()), cz = float(centre.z());
        Entry probe{MortonKey(centre, lo, scale), 0, 0, 0, 0};
        const long mid = std::lower_bound(order.begin(), order.end(), probe) - order.begin();
        long free = -1, any = -1;
        float freeDistance = 0, anyDistance = 0;
        for (long k = std::max(0L, mid - kWindow), end = std::min(n, mid + kWindow); k < end; ++k) {
            const Entry& g = order[size_t(k)];
            const float dx = g.x - cx, dy = g.y - cy, dz = g.z - cz, d = dx * dx + dy * dy + dz * dz;
            if (any < 0 || d < anyDistance) any = k, anyDistance = d;
            if (!taken[g.index] && (free < 0 || d < freeDistance)) free = k, freeDistance = d;
        }
        if (free >= 0 && Near(gone[order[size_t(free)].index], come[c])) {
            partner[c] = int(order[size_t(free)].index);
            taken[order[size_t(free)].index] = 1;
        } else if (any >= 0 && taken[order[size_t(any)].index] && Near(gone[order[size_t(any)].index], come[c])) {
            anchor[c] = int(order[size_t(any)].index);
        }
    }
}

namespace {
// The volumes from `node` up, until one comes out as it was.
void RefitFrom(btDbvtNode* node) {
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
}  // namespace bulletworld
