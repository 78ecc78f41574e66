// A small walkable world for navigation tests: a ground box, walls as box colliders, a surface, and helpers that
// wait for the worker through the service.
#pragma once

#include <gtest/gtest.h>

#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshAgent.h"
#include "platform/navigation/NavMeshLink.h"
#include "platform/navigation/NavMeshObstacle.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/navigation/NavigationService.h"
#include "platform/physics/BoxCollider.h"
#include "support/EngineFixture.h"

class NavTest : public EngineTest {
protected:
    NavigationService& Nav() {
        NavigationService* s = NavigationService::Get();
        EXPECT_NE(s, nullptr);
        EXPECT_TRUE(s && s->IsSimulated()) << "these tests need the Recast backend";
        return *s;
    }

    // A box collider on its own object: centre and full size in metres, turned about y by `yaw` degrees.
    SceneObject* Box(const std::string& name, const Vector3& centre, const Vector3& size, float yaw = 0) {
        SceneObject* o = CreateObject(name);
        o->transform()->SetPosition(centre);
        o->transform()->SetRotation(Quaternion::Euler(0, yaw, 0));
        o->transform()->SetLocalScale(size);
        o->AddComponent<BoxCollider>();
        return o;
    }

    // Ground 20 m square with its top at y = 0, centred on the origin.
    SceneObject* Ground(float size = 20) { return Box("Ground", Vector3(0, -0.5f, 0), Vector3(size, 1, size)); }

    // A wall along x at z = 0: from x0 to x1, 3 m high, 0.4 m thick.
    SceneObject* WallAlongX(float x0, float x1, const std::string& name = "Wall") {
        return Box(name, Vector3((x0 + x1) / 2, 1.5f, 0), Vector3(x1 - x0, 3, 0.4f));
    }

    NavMeshSurface* Surface() {
        auto* s = CreateObject("Navigation")->AddComponent<NavMeshSurface>();
        s->buildOnStart = false;
        s->BuildNavMesh();
        Nav().WaitForBuilds();
        return s;
    }

    // Steps physics until nothing waits for the worker; at most `maxSteps`.
    void SettleBuilds(int maxSteps = 20) {
        for (int i = 0; i < maxSteps && Nav().IsBuilding(); ++i) engine().StepPhysicsOnly();
        Nav().WaitForBuilds();
    }

    static NavMeshPath PathBetween(const Vector3& a, const Vector3& b) {
        NavMeshPath p;
        NavMesh::CalculatePath(a, b, p);
        return p;
    }

    // Whether the straight segment a-b (seen from above) passes through the axis-aligned rectangle.
    static bool SegmentCrossesRect(const Vector3& a, const Vector3& b, float x0, float x1, float z0, float z1) {
        constexpr int kSamples = 200;
        for (int i = 0; i <= kSamples; ++i) {
            Vector3 p = Vector3::Lerp(a, b, static_cast<float>(i) / kSamples);
            if (p.x > x0 && p.x < x1 && p.z > z0 && p.z < z1) return true;
        }
        return false;
    }
    static bool PathCrossesRect(const NavMeshPath& p, float x0, float x1, float z0, float z1) {
        for (size_t i = 1; i < p.corners.size(); ++i)
            if (SegmentCrossesRect(p.corners[i - 1], p.corners[i], x0, x1, z0, z1)) return true;
        return false;
    }
};
