/*
 * Keeps a tree of local poses and works out world poses only when read. Local setters go through
 * LocalPoseChanged, which marks the subtree dirty; world getters call Refresh, which recomputes
 * from the nearest clean ancestor down. This rests on one invariant: everything below a dirty node
 * is dirty too, so a clean node has clean ancestors. World setters convert to local values and
 * reuse the local setters. Child lists may hold null entries after a removal, so read them through
 * Children(), which closes the gaps first.
 */
#include "platform/scene/Transform.h"

#include <algorithm>

#include "platform/core/Log.h"
#include "platform/scene/Engine.h"
#include "platform/scene/Scene.h"
#include "platform/scene/SceneObject.h"

void Transform::MarkDirty() {
    // A dirty node's subtree is already dirty, so the walk stops there.
    if (dirty) return;
    dirty = true;
    ++version;
    for (auto* c : Children()) c->MarkDirty();
}

void Transform::AppendChild(Transform* child) {
    // The size counts empty entries too, so the slot is the true index even while holes are open.
    child->slot = static_cast<uint32_t>(children.size());
    children.push_back(child);
}

void Transform::CloseHoles() const {
    // Entries before the first hole stay where they are; the others move up and learn their new slot.
    size_t kept = firstHole;
    // For [A, null, B, null, C] with firstHole 1, B moves to slot 1 and C to slot 2, and the list
    // is cut to three entries.
    for (size_t i = firstHole; i < children.size(); ++i)
        if (Transform* c = children[i]) {
            c->slot = static_cast<uint32_t>(kept);
            children[kept++] = c;
        }
    children.resize(kept);
    holes = 0;
    firstHole = static_cast<uint32_t>(kept);
}

void Transform::Refresh() const {
    if (!dirty) return;
    Matrix4x4 local = Matrix4x4::TRS(localPos, localRot, localScl);
    if (parentTransform) {
        parentTransform->Refresh();
        worldMatrix = parentTransform->worldMatrix * local;
        worldRot = parentTransform->worldRot * localRot;
        // worldScale is a plain product per axis that ignores rotation: parent 2 and local 0.5
        // give 1.
        const Vector3& ps = parentTransform->worldScale;
        worldScale = Vector3(ps.x * localScl.x, ps.y * localScl.y, ps.z * localScl.z);
    } else {
        worldMatrix = local;
        worldRot = localRot;
        worldScale = localScl;
    }
    dirty = false;
}

// Local setters end here. MarkDirty returns at once on a dirty node, so without the reset a second
// set before a read would not raise the version.
void Transform::LocalPoseChanged() {
    dirty = false;  // force the walk even if a read has not cleaned it yet
    MarkDirty();
    if (parentTransform) ++parentTransform->childPoseVer;
}

void Transform::SetLocalPosition(const Vector3& v) {
    localPos = v;
    LocalPoseChanged();
}
void Transform::SetLocalRotation(const Quaternion& q) {
    localRot = Quaternion::Normalize(q);
    LocalPoseChanged();
}
void Transform::SetLocalScale(const Vector3& v) {
    localScl = v;
    LocalPoseChanged();
}
void Transform::SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q) {
    localPos = p;
    localRot = Quaternion::Normalize(q);
    LocalPoseChanged();
}

Vector3 Transform::position() const {
    Refresh();
    return worldMatrix.GetPosition();
}
Quaternion Transform::rotation() const {
    Refresh();
    return worldRot;
}
Vector3 Transform::lossyScale() const {
    Refresh();
    return worldScale;
}
const Matrix4x4& Transform::localToWorldMatrix() const {
    Refresh();
    return worldMatrix;
}

void Transform::SetPosition(const Vector3& v) {
    SetLocalPosition(parentTransform ? parentTransform->InverseTransformPoint(v) : v);
}
void Transform::SetRotation(const Quaternion& q) {
    // World rotation is parent * local, so the local one is the parent's inverse * q.
    SetLocalRotation(parentTransform ? Quaternion::Inverse(parentTransform->rotation()) * q : q);
}
void Transform::SetPositionAndRotation(const Vector3& p, const Quaternion& q) {
    if (!parentTransform) return SetLocalPositionAndRotation(p, q);
    // One combined set, so the versions rise once rather than twice.
    SetLocalPositionAndRotation(parentTransform->InverseTransformPoint(p),
                                Quaternion::Inverse(parentTransform->rotation()) * q);
}

void Transform::Translate(const Vector3& delta, bool worldSpace) {
    // A local delta is turned by the rotation but not scaled.
    SetPosition(position() + (worldSpace ? delta : TransformDirection(delta)));
}
void Transform::Rotate(const Vector3& eulers, bool worldSpace) {
    Quaternion q = Quaternion::Euler(eulers);
    // Order matters: q on the left turns about the world axes, q on the right about the object's
    // own.
    if (worldSpace)
        SetRotation(q * rotation());
    else
        SetLocalRotation(localRot * q);
}
void Transform::LookAt(const Vector3& worldPoint, const Vector3& worldUp) {
    Vector3 dir = worldPoint - position();
    // Closer than 1e-6 units (1e-12 squared) there is no usable direction, so the rotation is
    // kept.
    if (dir.sqrMagnitude() < 1e-12f) return;
    SetRotation(Quaternion::LookRotation(dir, worldUp));
}

Transform* Transform::root() const {
    const Transform* t = this;
    while (t->parentTransform) t = t->parentTransform;
    return const_cast<Transform*>(t);
}

bool Transform::IsChildOf(const Transform* other) const {
    for (const Transform* t = this; t; t = t->parentTransform)
        if (t == other) return true;
    return false;
}

// Takes the transform out of its parent's list or the scene's roots. The caller must place it anew
// and mark it dirty, as SetParent does.
void Transform::DetachFromParent() {
    SceneObject* self = gameObject();
    if (parentTransform) {
        Transform* p = parentTransform;
        ++p->childVersion;
        // The slot is always right for children listed through AppendChild; a search keeps any other one safe.
        if (slot >= p->children.size() || p->children[slot] != this) {
            auto it = std::find(p->children.begin(), p->children.end(), this);
            slot = static_cast<uint32_t>(it - p->children.begin());
        }
        if (slot < p->children.size()) {
            p->children[slot] = nullptr;
            // firstHole is out of date while there are no holes, so the first hole sets it
            // outright and later ones can only lower it.
            if (p->holes++ == 0 || slot < p->firstHole) p->firstHole = slot;
        }
        parentTransform = nullptr;
    } else if (self->ownerScene) {
        self->ownerScene->RemoveRoot(self);
    }
}

// The order matters: take the world pose, detach while ownerScene still names the old scene,
// attach, move the subtree to the new scene, set the local pose, mark it dirty, then settle the
// active state. Without worldPositionStays the local values are kept, so the object may move in
// the world.
void Transform::SetParent(Transform* newParent, bool worldPositionStays) {
    if (newParent == parentTransform) return;
    // IsChildOf is true for the transform itself, so this also refuses self-parenting; either case
    // would make a loop that root() never leaves.
    if (newParent && newParent->IsChildOf(this)) {
        Log::Warning("A transform cannot become a child of its own descendant", gameObject());
        return;
    }
    SceneObject* self = gameObject();
    // Only kept poses need the world pose of before; objects made under a parent skip working it out.
    Vector3 worldPos, worldScl;
    Quaternion worldRotation;
    if (worldPositionStays) {
        worldPos = position();
        worldRotation = rotation();
        worldScl = lossyScale();
    }

    DetachFromParent();
    parentTransform = newParent;
    Scene* scene = newParent ? newParent->gameObject()->ownerScene : self->ownerScene;
    if (newParent) {
        newParent->AppendChild(this);
        ++newParent->childVersion;
    }
    else if (scene)
        scene->AddRoot(self);
    if (scene != self->ownerScene) self->SetSceneRecursive(scene);

    if (worldPositionStays) {
        if (newParent) {
            localPos = newParent->InverseTransformPoint(worldPos);
            localRot = Quaternion::Normalize(Quaternion::Inverse(newParent->rotation()) * worldRotation);
            Vector3 ps = newParent->lossyScale();
            // A parent scale of zero cannot be undone, so that axis gets 0 instead of infinity.
            // World scale 6 under parent scale 2 gives 3.
            auto div = [](float a, float b) { return b != 0 ? a / b : 0.0f; };
            localScl = Vector3(div(worldScl.x, ps.x), div(worldScl.y, ps.y), div(worldScl.z, ps.z));
        } else {
            localPos = worldPos;
            localRot = worldRotation;
            localScl = worldScl;
        }
    }
    dirty = false;
    MarkDirty();

    bool parentActive = newParent ? newParent->gameObject()->activeInHierarchy() : true;
    bool was = self->activeInHierarchyFlag;
    self->RefreshActiveInHierarchy(parentActive);
    // The active flag is already updated; the engine is told only of a real change on a live,
    // finished object that is no prototype.
    if (self->constructing || self->prototype || !self->IsAlive() || was == self->activeInHierarchyFlag) return;
    if (auto* e = Engine::current()) {
        if (self->activeInHierarchyFlag)
            e->ActivateSubtree(self);
        else
            e->DeactivateSubtree(self);
    }
}

Transform* Transform::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return Children()[index];
}

int Transform::GetSiblingIndex() const {
    if (parentTransform) {
        parentTransform->Children();  // closes the holes, which sets the slots
        return static_cast<int>(slot);
    }
    if (Scene* s = gameObject()->ownerScene) {
        auto& roots = s->roots;
        auto it = std::find(roots.begin(), roots.end(), gameObject());
        return static_cast<int>(it - roots.begin());
    }
    return 0;
}

namespace {
// The index counts positions after the item is taken out: moving A to 1 in [A, B, C] leaves [B, C]
// and gives [B, A, C]. An index out of range goes to the nearest end; a missing item changes
// nothing.
template <class T>
void MoveTo(std::vector<T>& list, T item, int index) {
    auto it = std::find(list.begin(), list.end(), item);
    if (it == list.end()) return;
    list.erase(it);
    index = std::clamp(index, 0, static_cast<int>(list.size()));
    list.insert(list.begin() + index, item);
}
}  // namespace

void Transform::SetSiblingIndex(int index) {
    if (parentTransform) {
        auto& list = parentTransform->children;
        // Closes the holes first, since the renumbering below dereferences each entry.
        parentTransform->Children();
        MoveTo(list, this, index);
        for (size_t i = 0; i < list.size(); ++i) list[i]->slot = static_cast<uint32_t>(i);
        ++parentTransform->childVersion;
    }
    else if (Scene* s = gameObject()->ownerScene)
        MoveTo(s->roots, gameObject(), index);
}

// A huge index, which MoveTo clamps to the end.
void Transform::SetAsLastSibling() { SetSiblingIndex(1 << 30); }

// Goes down one level per name without backtracking: for "a/b" it takes the first live child named
// a, and if that one has no b the result is null, even when another a has one.
Transform* Transform::Find(const std::string& path) const {
    const Transform* at = this;
    size_t start = 0;
    while (at && start <= path.size()) {
        size_t slash = path.find('/', start);
        std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        const Transform* next = nullptr;
        for (auto* c : at->Children())
            if (c->IsAlive() && c->gameObject()->name == part) {
                next = c;
                break;
            }
        at = next;
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    return const_cast<Transform*>(at);
}

// This object is tested first, without a liveness check; below it, a dead child is skipped with
// its whole subtree.
Transform* Transform::FindDeep(const std::string& wanted) const {
    if (gameObject()->name == wanted) return const_cast<Transform*>(this);
    for (auto* c : Children())
        if (c->IsAlive())
            if (auto* f = c->FindDeep(wanted)) return f;
    return nullptr;
}
