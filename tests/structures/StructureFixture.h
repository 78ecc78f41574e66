// Builds structures in code for tests: a root with plates in the normal form and the map's manager.
#pragma once

#include <memory>

#include "platform/physics/Physics.h"
#include "platform/render/Material.h"
#include "platform/render/MeshRenderer.h"
#include "structures/DestructionManager.h"
#include "support/EngineFixture.h"

// Derived tests get walls built from plate objects, two materials and a destruction manager.
// MakeWall builds a root with plates as its children, and MakeManager creates the manager that
// knows brick and wood by name. Damage then goes through the manager, and RunIteration steps
// frames until its busy flag drops. That flag is static and outlives a test, so SetUp clears it.
class StructureTest : public EngineTest {
protected:
    std::shared_ptr<Material> brick = std::make_shared<Material>();
    std::shared_ptr<Material> wood = std::make_shared<Material>();

    void SetUp() override {
        DestructionManager::DestructionThreadBusy = false;
    }

    // A root at `position` with one square plate per entry, thickness along x.
    SceneObject* MakeWall(const std::string& name, const Vector3& position, float plateSize, int platesAcross,
                          std::shared_ptr<Material> material, float thickness = 0.1f) {
        SceneObject* root = CreateObject(name);
        root->tag = "QuadTreeParent";
        root->transform()->SetPosition(position);
        root->AddComponent<MeshRenderer>()->SetSharedMaterial(material);
        for (int i = 0; i < platesAcross; ++i) {
            SceneObject* plate = CreateObject("plate", root->transform());
            plate->tag = "QuadTreePlate";
            // Centres the row on the root: four plates of 0.5 sit at z -0.75, -0.25, 0.25 and
            // 0.75.
            plate->transform()->SetLocalPosition(Vector3(0, 0, (i - (platesAcross - 1) / 2.0f) * plateSize));
            plate->transform()->SetLocalScale(Vector3(thickness, plateSize, plateSize));
        }
        return root;
    }

    DestructionManager* MakeManager() {
        auto* m = CreateObject("DestructionManager")->AddComponent<DestructionManager>();
        StructureMaterial b;
        b.MaterialName = "Brick";
        b.Materials = {brick};
        StructureMaterial w;
        w.MaterialName = "Wood";
        w.Materials = {wood};
        w.IsFlamable = true;
        m->materials = {b, w};
        return m;
    }

    static int PlateCount(SceneObject* root) {
        int n = 0;
        for (auto* c : root->transform()->Children()) n += c->gameObject()->CompareTag("QuadTreePlate");
        return n;
    }

    static RaycastHit HitAt(const Vector3& p) {
        RaycastHit h;
        h.point = p;
        return h;
    }

    // Steps physics until the iteration has finished (bounded).
    void RunIteration(int maxSteps = 200) {
        // One frame passes even when nothing is busy. At the limit the loop simply ends, so a test
        // that needs the iteration finished must check the flag itself.
        env.Frame(0.02f);
        for (int i = 0; i < maxSteps && DestructionManager::DestructionThreadBusy; ++i) env.Frame(0.02f);
    }
};
