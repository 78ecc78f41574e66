// Structure colliders: standalone objects, whose box compounds a rebuilt mesh updates in place.
#include "platform/physics/bullet/BulletEntryKeeper.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include <LinearMath/btAabbUtil2.h>

#include "platform/physics/MeshCollider.h"
#include "platform/physics/bullet/BulletPlateTree.h"

namespace bulletworld {
namespace {
// A standalone structure's compound. Its bounds come from its tree's root, which already holds the union of the
// children's boxes: recalculateLocalAabb would visit every child of a 10,000-box structure after each hit.
class PlateCompound final : public btCompoundShape {
public:
    // Children are added before the tree is made (BuildTree).
    explicit PlateCompound(int capacity) : btCompoundShape(false, capacity) {}
    // The children stay in the order of their parts, which keeps an update's walk over them sequential.
    void BuildTree() {
        if (m_dynamicAabbTree) return;
        m_dynamicAabbTree = new (btAlignedAlloc(sizeof(btDbvt), 16)) btDbvt();
        BuildPlateTree(*m_dynamicAabbTree, m_children);
    }
    void BoundsFromTree() {
        const btDbvt* tree = getDynamicAabbTree();
        if (!tree || !tree->m_root) {
            recalculateLocalAabb();
            return;
        }
        m_localAabbMin = tree->m_root->volume.Mins();
        m_localAabbMax = tree->m_root->volume.Maxs();
    }
    // Gives child `index` another box and pose, keeping its tree leaf: cheaper than a removal and an addition.
    // The leaf stays where it hangs when `near` is that leaf (the box takes the place of one close by), else it
    // hangs beside `near`, a leaf close to the new box; with none, it is inserted anew from the root.
    void ReplaceChild(int index, const btTransform& local, btBoxShape* box, btDbvtVolume volume, btDbvtNode* near) {
        btCompoundShapeChild& child = m_children[index];
        child.m_childShape = box;
        child.m_childMargin = box->getMargin();
        child.m_transform = local;
        if (near == child.m_node)
            RefitLeaf(child.m_node, volume);
        else if (near)
            MoveLeafBeside(*m_dynamicAabbTree, child.m_node, near, volume);
        else
            m_dynamicAabbTree->update(child.m_node, volume);
        ++m_updateRevision;  // contact algorithms cached per child must see the new box
    }
    // A new child, its leaf beside `near` (a leaf close to it), or inserted from the root when there is none.
    void AddChild(const btTransform& local, btBoxShape* box, const btDbvtVolume& volume, btDbvtNode* near) {
        if (!near) {
            addChildShape(local, box);
            return;
        }
        btCompoundShapeChild child;
        child.m_transform = local;
        child.m_childShape = box;
        child.m_childShapeType = box->getShapeType();
        child.m_childMargin = box->getMargin();
        child.m_node = InsertLeafBeside(*m_dynamicAabbTree, near, volume, m_children.size());
        m_children.push_back(child);
        ++m_updateRevision;
    }
    // Takes out these children (in increasing order) and their leaves. As Bullet removes one, the last child
    // moves into the place of each; `moved(from, to)` hears of every such move.
    template <class Moved>
    void RemoveChildren(const std::vector<size_t>& gone, Moved&& moved) {
        thread_local std::vector<btDbvtNode*> leaves;
        leaves.clear();
        for (size_t c : gone) leaves.push_back(m_children[int(c)].m_node);
        RemoveLeaves(*m_dynamicAabbTree, leaves);
        // From the back, the child moved in is always a kept one.
        for (size_t i = gone.size(); i-- > 0;) {
            const int c = int(gone[i]), last = m_children.size() - 1;
            if (c != last) {
                m_children[c] = m_children[last];
                m_children[c].m_node->data = reinterpret_cast<void*>(intptr_t(c));
                moved(size_t(last), size_t(c));
            }
            m_children.pop_back();
        }
        ++m_updateRevision;
    }
    btDbvtNode* NodeOf(int index) const { return m_children[index].m_node; }
    btDbvtVolume LocalVolume() const { return btDbvtVolume::FromMM(m_localAabbMin, m_localAabbMax); }
};

// Bit for bit, in a few wide loads: a part whose only change is a 0 turned -0 is replaced, which is still
// right. (Quaternion's == would allow a small angle.)
static_assert(sizeof(BoxPart) == 10 * sizeof(float), "box parts are compared as raw bytes");
bool SamePart(const BoxPart& a, const BoxPart& b) { return std::memcmp(&a, &b, sizeof(BoxPart)) == 0; }

uint64_t PartHash(const BoxPart& p) {
    uint32_t words[10];
    std::memcpy(words, &p, sizeof words);
    uint64_t h = 1469598103934665603ull;
    for (uint32_t w : words) h = (h ^ w) * 1099511628211ull;
    return h;
}

// For each new part, the old part it matches (or -1): the first equal old part after the previous match.
// A rebuild keeps the surviving parts in order, so this is mostly one walk down both lists; a part found
// nowhere ahead (added, or edited) switches the rest of the search to a hash index of the old parts left.
// Calls matched(j, k) for new part j equal to old part k, missed(j) for the others, in order of j.
// Returns how many matched.
template <class Matched, class Missed>
size_t MatchParts(const std::vector<BoxPart>& was, const std::vector<BoxPart>& now, size_t& firstDifference,
                         Matched&& matched, Missed&& missed) {
    thread_local std::vector<std::pair<uint64_t, uint32_t>> ahead;  // hash and index of old parts, sorted
    bool indexed = false;
    size_t oi = 0, count = 0;
    firstDifference = now.size();
    for (size_t j = 0; j < now.size(); ++j) {
        const BoxPart& p = now[j];
        if (oi < was.size() && SamePart(p, was[oi])) {
            matched(j, oi++);
            ++count;
            continue;
        }
        if (firstDifference == now.size()) firstDifference = j;
        size_t k = was.size();
        if (!indexed) {
            // Steps taken here move the walk on, so they add up to one pass over the old parts at most.
            size_t q = oi;
            while (q < was.size() && !SamePart(p, was[q])) ++q;
            k = q;
            if (q == was.size()) {
                ahead.clear();
                for (size_t i = oi; i < was.size(); ++i) ahead.push_back({PartHash(was[i]), uint32_t(i)});
                std::sort(ahead.begin(), ahead.end());
                indexed = true;
            }
        } else {
            const uint64_t h = PartHash(p);
            for (auto it = std::lower_bound(ahead.begin(), ahead.end(), std::make_pair(h, uint32_t(oi)));
                 it != ahead.end() && it->first == h; ++it)
                if (SamePart(p, was[it->second])) {
                    k = it->second;
                    break;
                }
        }
        if (k < was.size()) {
            matched(j, k);
            oi = k + 1;
            ++count;
        } else {
            missed(j);
        }
    }
    return count;
}
}  // namespace

namespace {
bool FinitePart(const BoxPart& p) { return IsFinite(p.center) && IsFinite(p.halfExtents) && IsFinite(p.rotation); }

// The box parts of a standalone structure compound that is being changed in place, and the children to change.
struct PartUpdate {
    ObjectEntry& o;
    ColliderEntry& e;
    const CollisionMesh& mesh;
    PlateCompound& compound;
    std::vector<int>& slots;      // per new part: its child, or -1
    std::vector<size_t>& added;   // new parts that need a child
    std::vector<size_t>& removed;  // children whose part went, in increasing order
    // The boxes that went or came, in the compound's space: bodies resting there must wake, the others may sleep on.
    btDbvtVolume changed{};
    bool changedAny = false;

    void Changed(const btDbvtVolume& v) {
        if (changedAny) {
            Merge(changed, v, changed);
        } else {
            changed = v;
            changedAny = true;
        }
    }

    // The parts the mesh says changed since the parts the compound was built from: the others keep their child.
    // `slots` is the compound's own list here, changed in place at the edited parts only; a false return leaves
    // it to the fresh build that follows.
    bool TakeEditedParts() {
        const std::vector<BoxPart>& now = mesh.boxParts;
        const size_t was = o.parts.size();
        // Many changes at once: a fresh build is as quick and leaves the compound's tree balanced.
        if ((mesh.editedParts.size() + (was > now.size() ? was - now.size() : 0)) * 2 > now.size()) return false;
        const bool origins = mesh.editedOrigins.size() == mesh.editedParts.size();
        // First what each edited index held, and which child a part that only moved brings along, before any
        // index is written: a moved part's old index may be edited too.
        thread_local std::vector<int> held, brought;
        held.clear();
        brought.clear();
        for (size_t k = 0; k < mesh.editedParts.size(); ++k) {
            const uint32_t j = mesh.editedParts[k];
            if (j >= now.size()) return false;
            held.push_back(j < was ? o.partSlots[j] : -1);
            // A part that moved from another index keeps that index's child, box and tree leaf as they are. That
            // index must have been given up (edited, or cut off the end), or two parts would share the child.
            const uint32_t from = origins ? mesh.editedOrigins[k] : UINT32_MAX;
            const bool vacated = from < was && (from >= now.size() || std::binary_search(mesh.editedParts.begin(),
                                                                                          mesh.editedParts.end(), from));
            brought.push_back(vacated && SamePart(now[j], o.parts[from]) ? o.partSlots[from] : -1);
        }
        // Children marked 1: left an edited index (removed unless marked 2: moved to another one).
        thread_local std::vector<uint8_t> mark;
        if (mark.size() < o.children.size()) mark.resize(o.children.size(), 0);
        bool twice = false;
        for (int c : brought)
            if (c >= 0) {
                twice |= mark[size_t(c)] & 2;
                mark[size_t(c)] |= 2;
            }
        auto leave = [&](int c) {
            if (c < 0 || mark[size_t(c)]) return;
            mark[size_t(c)] = 1;
            removed.push_back(size_t(c));
        };
        for (int c : held) leave(c);
        for (size_t j = now.size(); j < was; ++j) leave(o.partSlots[j]);
        for (int c : brought)
            if (c >= 0) mark[size_t(c)] = 0;
        for (size_t c : removed) mark[c] = 0;
        if (twice) return false;  // two parts never take one child
        slots.resize(now.size(), -1);
        for (size_t k = 0; k < mesh.editedParts.size(); ++k) {
            const uint32_t j = mesh.editedParts[k];
            slots[j] = brought[k];
            if (brought[k] >= 0)
                o.children[size_t(brought[k])].part = int(j);
            else if (FinitePart(now[j]))
                added.push_back(j);
        }
        std::sort(removed.begin(), removed.end());
        return true;
    }

    // Every new part against the parts the compound was built from, in order; false when most boxes are new.
    bool MatchAllParts(size_t& firstDifference) {
        const std::vector<BoxPart>& now = mesh.boxParts;
        thread_local std::vector<char> kept;
        kept.assign(o.children.size(), 0);
        slots.resize(now.size());
        // Children of kept parts only learn their new part index; a rebuild given up here is thrown away whole.
        const size_t matched = MatchParts(
            o.parts, now, firstDifference,
            [&](size_t j, size_t k) {
                const int c = o.partSlots[k];
                slots[j] = c;
                if (c < 0) return;
                kept[size_t(c)] = 1;
                o.children[size_t(c)].part = int(j);
            },
            [&](size_t j) {
                slots[j] = -1;
                if (FinitePart(now[j])) added.push_back(j);
            });
        if (matched * 2 < now.size()) return false;
        for (size_t c = 0; c < kept.size(); ++c)
            if (!kept[c]) removed.push_back(c);
        return true;
    }

    // New boxes first take over the children of boxes that went. A box near one that went keeps that leaf where
    // it hangs in the tree (the quarters of a split plate lie where the plate was); one near a leaf taken so is
    // hung beside it, on another child that went or on a new one. Only boxes far from every box that went are
    // inserted from the root, scattered as in a fresh build, since boxes inserted in row order unbalance a tree.
    void AddChildren() {
        const std::vector<BoxPart>& now = mesh.boxParts;
        thread_local std::vector<btDbvtVolume> goneVolumes, newVolumes;
        thread_local std::vector<btDbvtNode*> goneNodes;
        thread_local std::vector<btTransform> poses;
        thread_local std::vector<btBoxShape*> boxes;
        thread_local std::vector<int> partner, anchor;
        thread_local std::vector<char> taken;
        goneVolumes.clear();
        goneNodes.clear();
        newVolumes.clear();
        poses.resize(added.size());
        boxes.resize(added.size());
        for (size_t c : removed) {
            goneNodes.push_back(compound.NodeOf(int(c)));
            goneVolumes.push_back(goneNodes.back()->volume);
        }
        for (size_t i = 0; i < added.size(); ++i) {
            btVector3 he;
            BulletShapeBuilder::BoxPartChild(now[added[i]], e.scale, he, poses[i]);
            boxes[i] = e.boxes.Acquire(he);
            btVector3 lo, hi;
            boxes[i]->getAabb(poses[i], lo, hi);
            newVolumes.push_back(btDbvtVolume::FromMM(lo, hi));
        }
        for (const btDbvtVolume& v : goneVolumes) Changed(v);
        for (const btDbvtVolume& v : newVolumes) Changed(v);
        PairNearby(goneVolumes, newVolumes, compound.LocalVolume(), partner, anchor);
        taken.assign(removed.size(), 0);
        auto take = [&](size_t i, size_t g, btDbvtNode* near) {
            const size_t c = removed[g], j = added[i];
            e.boxes.Release(compound.getChildShape(int(c)));
            compound.ReplaceChild(int(c), poses[i], boxes[i], newVolumes[i], near);
            o.children[c].part = int(j);
            slots[j] = int(c);
            taken[g] = 1;
        };
        for (size_t i = 0; i < added.size(); ++i)
            if (partner[i] >= 0) take(i, size_t(partner[i]), goneNodes[size_t(partner[i])]);
        // The rest take the children left over, from the back (those cost removals the most), then new ones.
        size_t left = removed.size();
        auto leftOver = [&] {
            while (left > 0 && taken[left - 1]) --left;
            return left > 0;
        };
        const std::vector<size_t> order = ScatterOrder(added.size());
        for (size_t k = 0; k < order.size(); ++k) {
            const size_t i = order[k];
            if (partner[i] >= 0) continue;
            btDbvtNode* near = anchor[i] >= 0 ? goneNodes[size_t(anchor[i])] : nullptr;
            if (leftOver()) {
                take(i, left - 1, near);
                continue;
            }
            slots[added[i]] = int(o.children.size());
            compound.AddChild(poses[i], boxes[i], newVolumes[i], near);
            o.children.push_back({&e, int(added[i])});
        }
        size_t kept = 0;
        for (size_t k = 0; k < removed.size(); ++k)
            if (!taken[k]) removed[kept++] = removed[k];
        removed.resize(kept);
    }

    // The children left over go; their leaves leave the tree together.
    void RemoveChildren() {
        for (size_t c : removed) e.boxes.Release(compound.getChildShape(int(c)));
        compound.RemoveChildren(removed, [&](size_t from, size_t to) {
            o.children[to] = o.children[from];
            slots[size_t(o.children[to].part)] = int(to);
        });
        o.children.resize(o.children.size() - removed.size());
    }
};
}  // namespace

const CollisionMesh* EntryKeeper::PlatesToUpdate(ObjectEntry& o) {
    ColliderEntry& e = *o.single;
    if (!o.object || !o.compound || o.children.empty() || o.children.front().part < 0) return nullptr;
    if (e.collider->kind() != ColliderKind::Mesh || e.collider->isTrigger) return nullptr;
    const auto& mesh = static_cast<const MeshCollider*>(e.collider)->sharedMesh();
    if (!mesh || mesh->boxParts.empty()) return nullptr;
    if (!(e.collider->transform()->lossyScale() == e.scale)) return nullptr;
    if (o.partSlots.size() != o.parts.size()) return nullptr;
    return mesh.get();
}

void EntryKeeper::FinishPlateUpdate(ObjectEntry& o, const CollisionMesh& mesh, std::vector<int>& slots,
                                    size_t firstDifference) {
    ColliderEntry& e = *o.single;
    const std::vector<BoxPart>& now = mesh.boxParts;
    if (o.children.empty()) {  // nothing finite left
        RemoveFromWorld(o);
        o.parts.clear();
        o.partSlots.clear();
        o.partsSerial = 0;
        o.compound.reset();
        o.object.reset();
        e.boxes.Clear();
        e.hasShape = false;
    } else {
        static_cast<PlateCompound&>(*o.compound).BoundsFromTree();
        if (o.inWorld) state.world.updateSingleAabb(o.object.get());
        o.parts.resize(now.size());
        if (firstDifference == SIZE_MAX)
            for (uint32_t j : mesh.editedParts) o.parts[j] = now[j];
        else
            std::copy(now.begin() + long(firstDifference), now.end(), o.parts.begin() + long(firstDifference));
        if (&slots != &o.partSlots) o.partSlots.swap(slots);
        o.partsSerial = mesh.serial;
        e.boxes.DropUnused();
        e.hasShape = true;
    }
    e.shapeKey = e.collider->ShapeKey();
    e.stale = false;
    e.builtForMovingBody = false;
    e.version = e.collider->transform()->worldVersion();
    o.version = e.version;
}

bool EntryKeeper::UpdatePlatesInPlace(ObjectEntry& o) {
    const CollisionMesh* mesh = PlatesToUpdate(o);
    if (!mesh) return false;
    thread_local std::vector<int> matchedSlots;
    thread_local std::vector<size_t> added, removed;
    added.clear();
    removed.clear();
    // A mesh that names its changes since the parts built from needs no comparison of the others.
    const bool edited = mesh->editedFrom != 0 && mesh->editedFrom == o.partsSerial;
    std::vector<int>& slots = edited ? o.partSlots : matchedSlots;
    PartUpdate update{o, *o.single, *mesh, static_cast<PlateCompound&>(*o.compound), slots, added, removed};
    size_t firstDifference = SIZE_MAX;
    if (edited ? !update.TakeEditedParts() : !update.MatchAllParts(firstDifference)) return false;
    update.AddChildren();
    if (update.changedAny) {
        btVector3 lo, hi;
        btTransformAabb(update.changed.Mins(), update.changed.Maxs(), 0, o.object->getWorldTransform(), lo, hi);
        WakeWithin(lo, hi);
    }
    update.RemoveChildren();
    FinishPlateUpdate(o, *mesh, slots, firstDifference);
    return true;
}

void EntryKeeper::BuildStandalone(ObjectEntry& o) {
    ColliderEntry& e = *o.single;
    if (UpdatePlatesInPlace(o)) return;
    RemoveFromWorld(o);
    o.parts.clear();
    o.partSlots.clear();
    o.partsSerial = 0;
    o.children.clear();
    o.compound.reset();
    o.object.reset();
    e.version = e.collider->transform()->worldVersion();
    e.boxes.ForgetUsers();  // no child points at them any more
    const bool built = BuildShape(e, false, &e.boxes);
    e.boxes.DropUnused();
    if (!built) return;
    auto obj = std::make_unique<btCollisionObject>();
    btTransform pose = PoseOf(*e.collider->transform());
    if (e.shape.children.size() == 1 && e.shape.children[0].part < 0) {
        obj->setCollisionShape(e.shape.children[0].shape);
        obj->setWorldTransform(pose * e.shape.children[0].local);
        o.children.push_back({&e, -1});
    } else {
        // Room for the boxes that damage adds, so the in-place updates do not move the child list.
        const size_t n = e.shape.children.size();
        auto compound = std::make_unique<PlateCompound>(int(n + n / 4));
        o.children.reserve(n + n / 4);
        const bool boxParts = e.shape.children.front().part >= 0;
        if (boxParts) {
            const auto& parts = static_cast<const MeshCollider*>(e.collider)->sharedMesh()->boxParts;
            o.parts.reserve(parts.size() + parts.size() / 4);
            o.parts.assign(parts.begin(), parts.end());
            o.partSlots.reserve(o.parts.capacity());
            o.partSlots.assign(parts.size(), -1);
            o.partsSerial = static_cast<const MeshCollider*>(e.collider)->sharedMesh()->serial;
        }
        for (const auto& child : e.shape.children) {
            if (boxParts) o.partSlots[size_t(child.part)] = int(o.children.size());
            compound->addChildShape(child.local, child.shape);
            o.children.push_back({&e, child.part});
        }
        compound->BuildTree();
        o.compound = std::move(compound);
        // The compound holds all it needs; updates do not read the built list.
        if (boxParts) std::vector<BuiltColliderShape::Child>().swap(e.shape.children);
        obj->setCollisionShape(o.compound.get());
        obj->setWorldTransform(pose);
    }
    int flags = btCollisionObject::CF_STATIC_OBJECT;
    if (e.collider->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
    obj->setCollisionFlags(flags);
    obj->setFriction(0.6f);
    obj->setUserPointer(&o);
    // Plain statics never need to test against each other; riding triggers must see statics.
    bool rides = e.collider->attachedRigidbody() != nullptr;
    obj->setActivationState(rides ? DISABLE_DEACTIVATION : ISLAND_SLEEPING);
    o.object = std::move(obj);
    o.version = e.version;
    AddToWorld(o);
}
}  // namespace bulletworld
