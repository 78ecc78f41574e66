// Position, rotation and scale of a scene object relative to its parent; world values are derived and cached.
#pragma once

#include <string>
#include <vector>

#include "platform/core/Matrix4x4.h"
#include "platform/core/Quaternion.h"
#include "platform/core/Vector3.h"
#include "platform/scene/Component.h"

class Transform final : public Component {
public:
    Vector3 localPosition() const { return localPos; }
    Quaternion localRotation() const { return localRot; }
    Vector3 localScale() const { return localScl; }
    Vector3 localEulerAngles() const { return localRot.eulerAngles(); }
    void SetLocalPosition(const Vector3& v);
    void SetLocalRotation(const Quaternion& q);
    void SetLocalScale(const Vector3& v);
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }
    void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 position() const;
    Quaternion rotation() const;
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    Vector3 lossyScale() const;
    void SetPosition(const Vector3& v);
    void SetRotation(const Quaternion& q);
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);

    Vector3 forward() const { return rotation() * Vector3::forward; }
    Vector3 up() const { return rotation() * Vector3::up; }
    Vector3 right() const { return rotation() * Vector3::right; }

    const Matrix4x4& localToWorldMatrix() const;
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }
    Vector3 TransformPoint(const Vector3& p) const { return localToWorldMatrix().MultiplyPoint3x4(p); }
    Vector3 InverseTransformPoint(const Vector3& p) const { return worldToLocalMatrix().MultiplyPoint3x4(p); }
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const { return localToWorldMatrix().MultiplyVector(v); }

    void Translate(const Vector3& delta, bool worldSpace = false);
    void Rotate(const Vector3& eulers, bool worldSpace = false);
    void LookAt(const Vector3& worldPoint, const Vector3& worldUp = Vector3::up);

    Transform* parent() const { return parentTransform; }
    Transform* root() const;
    // Keeps the world pose by default, as when dragging an object under another.
    void SetParent(Transform* newParent, bool worldPositionStays = true);
    bool IsChildOf(const Transform* other) const;  // true for itself too

    int childCount() const { return static_cast<int>(Children().size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& Children() const {
        if (holes) CloseHoles();
        return children;
    }
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    // A path of child names separated by '/', searched among the children only.
    Transform* Find(const std::string& path) const;
    // Depth-first search of the whole subtree by name, including this object.
    Transform* FindDeep(const std::string& name) const;

    // Grows whenever the world pose changes; services compare it to resync.
    uint64_t worldVersion() const { return version; }
    // Grows whenever a child joins, leaves or moves among its siblings: caches of the children compare it.
    uint64_t childListVersion() const { return childVersion; }
    // Grows whenever a direct child's local pose is set: caches of the children's poses compare it.
    uint64_t childPoseVersion() const { return childPoseVer; }

private:
    friend class SceneObject;
    friend class Engine;
    friend class ObjectCloner;

    Vector3 localPos;
    Quaternion localRot;
    Vector3 localScl{1, 1, 1};
    Transform* parentTransform = nullptr;
    // A child that leaves empties its entry at once (its slot says where), and the entries close up when the list
    // is next read: removing any number of children costs nothing per child beyond its own entry, and a list
    // nobody reads between removals (a structure's plates, while a hit goes on) is never walked for them.
    mutable std::vector<Transform*> children;
    mutable uint32_t holes = 0;      // empty entries in children
    mutable uint32_t firstHole = 0;  // no entry before this is empty
    mutable uint32_t slot = 0;       // this transform's entry in its parent's children

    mutable Matrix4x4 worldMatrix = Matrix4x4::identity;
    mutable Quaternion worldRot;
    mutable Vector3 worldScale{1, 1, 1};
    mutable bool dirty = true;
    uint64_t version = 1;
    uint64_t childVersion = 1;
    uint64_t childPoseVer = 1;

    void MarkDirty();
    void LocalPoseChanged();
    void Refresh() const;
    void DetachFromParent();
    void AppendChild(Transform* child);  // lists `child` last; its parent link is the caller's
    void CloseHoles() const;
};
