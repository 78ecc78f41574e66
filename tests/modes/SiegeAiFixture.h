// A small siege world for the operators: ground, the structure manager, navigation, the wave manager, and
// helpers that make operators from the game's own template, players to see and crates to find.
#pragma once

#include <gtest/gtest.h>

#include "modes/AiBase.h"
#include "modes/AiTarget.h"
#include "modes/AiWall.h"
#include "modes/GamemodeManager.h"
#include "modes/SiegeAiManager.h"
#include "modes/SiegeOperatorAi.h"
#include "modes/SiegeSupply.h"
#include "platform/content/Resources.h"
#include "platform/content/Template.h"
#include "platform/navigation/NavMesh.h"
#include "platform/navigation/NavMeshObstacle.h"
#include "platform/navigation/NavMeshSurface.h"
#include "platform/navigation/NavigationService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "structures/Damagable.h"
#include "structures/DynamicStructure.h"
#include "structures/StructureFixture.h"

class SiegeAiTest : public StructureTest {
protected:
    void SetUp() override {
        StructureTest::SetUp();
        saved = GamemodeManager::CurrentGamemode;
        GamemodeManager::CurrentGamemode = GamemodeManager::Gamemode::Siege;
        SiegeAiManager::PossibleSupplyPoints.clear();
        SiegeSupply::MainSupplies = nullptr;
    }
    void TearDown() override {
        GamemodeManager::CurrentGamemode = saved;
        SiegeAiManager::PossibleSupplyPoints.clear();
        SiegeSupply::MainSupplies = nullptr;
    }

    NavigationService& Nav() {
        NavigationService* s = NavigationService::Get();
        EXPECT_TRUE(s && s->IsSimulated()) << "these tests need the Recast backend";
        return *s;
    }

    // Ground `size` metres square with its top at y = 0, the structure manager and the wave manager.
    void World(float size = 30) {
        SceneObject* ground = CreateObject("Ground");
        ground->transform()->SetPosition(Vector3(0, -0.5f, 0));
        ground->transform()->SetLocalScale(Vector3(size, 1, size));
        ground->AddComponent<BoxCollider>();
        MakeManager();
        waves = CreateObject("Waves")->AddComponent<SiegeAiManager>();
    }
    // Builds the walkable surface from what is in the scene now.
    void BuildNavigation() {
        auto* surface = CreateObject("Navigation")->AddComponent<NavMeshSurface>();
        surface->buildOnStart = false;
        surface->BuildNavMesh();
        Nav().WaitForBuilds();
    }

    // An operator of the game's template standing at `at`, looking along `yaw`.
    SiegeOperatorAi* Operator(const Vector3& at, float yaw = 0) {
        auto tpl = Resources::Load("Ai/SiegeOperator");
        EXPECT_TRUE(tpl && tpl->Root()) << "the operator template is content: run mapgen";
        if (!tpl || !tpl->Root()) return nullptr;
        SceneObject* o = Instantiate(*tpl, at, Quaternion::Euler(0, yaw, 0));
        EXPECT_NE(o, nullptr);
        if (!o || !o->IsAlive()) return nullptr;
        if (AiBase* b = o->GetComponent<AiBase>()) b->Warp(at);
        return o->GetComponent<SiegeOperatorAi>();
    }

    // A player the operators can see: a body-sized solid capsule with a target and a damage receiver.
    SceneObject* Player(const Vector3& at) {
        SceneObject* p = CreateObject("Player");
        p->transform()->SetPosition(at + Vector3(0, 1, 0));
        auto* c = p->AddComponent<CapsuleCollider>();
        c->radius = 0.35f;
        c->height = 1.9f;
        p->AddComponent<Damagable>()->onDamaged.Add([this](const RaycastHit&, float, float, Collider*) { ++playerHits; });
        p->AddComponent<AiTarget>()->IsPlayer = true;
        return p;
    }

    // A crate to defend, made the main one.
    SiegeSupply* Crate(const Vector3& at) {
        SceneObject* c = CreateObject("Crate");
        c->transform()->SetPosition(at);
        auto* box = c->AddComponent<BoxCollider>();
        box->center = Vector3(0, 0.4f, 0);
        box->size = Vector3(1.2f, 0.8f, 0.8f);
        c->AddComponent<Damagable>();
        c->AddComponent<AiTarget>();
        auto* s = c->AddComponent<SiegeSupply>();
        SiegeSupply::MainSupplies = s;
        return s;
    }

    // A wall of 0.4 m plates along z at x = `x`, `length` long, 2.8 m high, with a marker and its obstacle.
    AiWall* MarkedWall(float x, float length) {
        SceneObject* wall = CreateObject("Wall");
        wall->tag = "QuadTreeParent";
        wall->transform()->SetPosition(Vector3(x, 0, 0));
        wall->AddComponent<MeshRenderer>()->SetSharedMaterial(brick);
        const float plate = 0.4f;
        const int across = static_cast<int>(length / plate);
        for (int row = 0; row < 7; ++row)
            for (int i = 0; i < across; ++i) {
                SceneObject* p = CreateObject("plate", wall->transform());
                p->tag = "QuadTreePlate";
                p->transform()->SetLocalPosition(Vector3(0, (row + 0.5f) * plate, -length / 2 + (i + 0.5f) * plate));
                p->transform()->SetLocalScale(Vector3(0.2f, plate, plate));
            }
        wall->AddComponent<DynamicStructure>();
        return Marker(Vector3(x, 0, 0), 90, length, 2.8f);
    }

    // A marker whose base line runs along its local x through `centre`; its forward is the wall's normal.
    AiWall* Marker(const Vector3& centre, float yaw, float length, float height) {
        SceneObject* m = CreateObject("Marker");
        m->transform()->SetPosition(centre);
        m->transform()->SetRotation(Quaternion::Euler(0, yaw, 0));
        SceneObject* a = CreateObject("EndOne", m->transform());
        a->transform()->SetLocalPosition(Vector3(-length / 2, 0, 0));
        SceneObject* b = CreateObject("EndTwo", m->transform());
        b->transform()->SetLocalPosition(Vector3(length / 2, 0, 0));
        auto* obstacle = m->AddComponent<NavMeshObstacle>();
        obstacle->center = Vector3(0, height / 2, 0);
        obstacle->size = Vector3(length, height, 0.3f);
        obstacle->carving = true;
        auto* w = m->AddComponent<AiWall>();
        if (!m->IsAlive()) return nullptr;
        if (w) {
            w->EndOne = a->transform();
            w->EndTwo = b->transform();
        }
        return w;
    }

    SiegeAiManager* waves = nullptr;
    int playerHits = 0;

private:
    GamemodeManager::Gamemode saved = GamemodeManager::Gamemode::Demolition;
};
