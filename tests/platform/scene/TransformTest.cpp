/*
 * Checks that world values, child lists, scene roots and activity stay right while objects are
 * moved, turned and given new parents. The smaller tests use poses that can be worked out by hand.
 * The long one applies thousands of random changes both to the engine and to plain vectors, and
 * compares the two. Reads are placed between changes on purpose, because a read refreshes cached
 * state that the next change has to invalidate again.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "support/EngineFixture.h"
#include "support/ExpectNear.h"

namespace {

class TransformTest : public EngineTest {};

TEST_F(TransformTest, WorldValuesFollowEveryAncestor) {
    Transform* a = CreateObject("A")->transform();
    Transform* b = CreateObject("B", a)->transform();
    Transform* c = CreateObject("C", b)->transform();
    b->SetLocalPosition(Vector3(0, 0, 1));
    c->SetLocalPosition(Vector3(0, 0, 1));
    ExpectNear(c->position(), Vector3(0, 0, 2), "initial");
    uint64_t v = c->worldVersion();

    a->SetLocalRotation(Quaternion::Euler(0, 90, 0));
    a->SetLocalScale(Vector3(2, 2, 2));
    // C sits 2 along z in A's space. Doubling gives (0, 0, 4), and the quarter turn about y
    // carries z onto x, which gives (4, 0, 0).
    ExpectNear(c->position(), Vector3(4, 0, 0), "grandparent turned and scaled");
    ExpectNear(c->forward(), Vector3(1, 0, 0), "forward turns too");
    ExpectNear(c->lossyScale(), Vector3(2, 2, 2), "scale");
    EXPECT_NE(c->worldVersion(), v) << "a grandchild's version grows when an ancestor moves";

    a->SetPosition(Vector3(0, 5, 0));
    ExpectNear(c->position(), Vector3(4, 5, 0), "moved after a read cleaned the cache");
    ExpectNear(c->InverseTransformPoint(c->position()), Vector3(0, 0, 0), "inverse");
}

TEST_F(TransformTest, SetParentKeepsTheWorldPoseUnlessAsked) {
    Transform* parent = CreateObject("P")->transform();
    parent->SetPosition(Vector3(10, 0, 0));
    parent->SetRotation(Quaternion::Euler(0, 180, 0));
    Transform* t = CreateObject("T")->transform();
    t->SetPosition(Vector3(1, 2, 3));
    t->SetParent(parent);
    ExpectNear(t->position(), Vector3(1, 2, 3), "world position stays");
    // The offset from the parent is (1 - 10, 2, 3) = (-9, 2, 3), and undoing the half turn about y
    // flips x and z, which gives (9, 2, -3). Without the world pose kept, those same numbers
    // become the world position once the parent is gone.
    ExpectNear(t->localPosition(), Vector3(9, 2, -3), "local is relative to the turned parent");
    t->SetParent(nullptr, false);
    ExpectNear(t->position(), Vector3(9, 2, -3), "local kept when asked");
    // An object that leaves its parent joins the scene's roots at the end.
    EXPECT_EQ(engine().Scenes().GetActiveScene().GetRootGameObjects().back(), t->gameObject());
}

TEST_F(TransformTest, ParentingTakesExactlyThatObjectOutOfTheScenesRoots) {
    // Counted first so that the indices below hold whatever roots the scene already has. Of the
    // five objects, A and C remain as roots, in the order they were made.
    const size_t before = engine().Scenes().GetActiveScene().GetRootGameObjects().size();
    SceneObject* a = CreateObject("A");
    SceneObject* b = CreateObject("B");
    SceneObject* c = CreateObject("C");
    SceneObject* d = CreateObject("D");
    b->transform()->SetParent(a->transform());  // from the middle
    d->transform()->SetParent(a->transform());  // the last one
    SceneObject* e = CreateObject("E", c->transform());  // made with a parent
    const auto& roots = engine().Scenes().GetActiveScene().GetRootGameObjects();
    ASSERT_EQ(roots.size(), before + 2);
    EXPECT_EQ(roots[before], a);
    EXPECT_EQ(roots[before + 1], c);
    EXPECT_EQ(e->transform()->parent(), c->transform());
}

TEST_F(TransformTest, ParentingIntoOwnSubtreeIsRefused) {
    Transform* a = CreateObject("A")->transform();
    Transform* b = CreateObject("B", a)->transform();
    b->gameObject();
    // Would close a loop of A under B under A. The call leaves both parents as they were and logs
    // a warning.
    a->SetParent(b);
    EXPECT_EQ(a->parent(), nullptr);
    EXPECT_EQ(b->parent(), a);
    EXPECT_TRUE(log().Contains("descendant", LogLevel::Warning));
}

TEST_F(TransformTest, SiblingOrderAndFind) {
    Transform* root = CreateObject("Root")->transform();
    for (const char* n : {"a", "b", "c"}) CreateObject(n, root);
    root->Find("c")->SetAsFirstSibling();
    // An index past the end means the last place. The order goes from a b c to c a b, and then to
    // c b a.
    root->Find("a")->SetSiblingIndex(99);
    std::string order;
    for (auto* c : root->Children()) order += c->gameObject()->name;
    EXPECT_EQ(order, "cba");
    CreateObject("deep", root->Find("b"));
    EXPECT_NE(root->Find("b/deep"), nullptr);
    EXPECT_EQ(root->Find("deep"), nullptr) << "Find walks a path, not the subtree";
    EXPECT_NE(root->FindDeep("deep"), nullptr);
    EXPECT_EQ(root->Find("b/nothing"), nullptr);
}

// Children that leave empty their entries, which close up when the list is next read: whatever mix of removals,
// moves, new children and reads, the list must read as one kept by plain erasing, in the same order, with each
// child's sibling index its place in it, and destroyed children released without a trace in any list.
TEST_F(TransformTest, ChildListsReadAsIfEveryRemovalErasedItsEntryAtOnce) {
    // A fixed seed, so that a failing step number can be reached again by running the test once
    // more.
    std::mt19937 rng(3);
    Transform* a = CreateObject("A")->transform();
    Transform* b = CreateObject("B")->transform();
    // The model: what each parent's list should read as, kept by erasing at once.
    std::vector<Transform*> inA, inB;
    int made = 0;
    // The list must not be empty, since size() - 1 would wrap around. The branches below see to
    // that before they call it.
    auto pick = [&](std::vector<Transform*>& list) {
        return std::uniform_int_distribution<size_t>(0, list.size() - 1)(rng);
    };
    for (int step = 0; step < 3000; ++step) {
        const int what = std::uniform_int_distribution<int>(0, 9)(rng);
        // Also taken when A has no children, whatever was drawn, so the next two branches can pick
        // from inA.
        if (what < 4 || inA.empty()) {
            inA.push_back(CreateObject("c" + std::to_string(made++), a)->transform());
        } else if (what < 6) {
            const size_t k = pick(inA);
            Destroy(inA[k]->gameObject());
            inA.erase(inA.begin() + static_cast<std::ptrdiff_t>(k));
        } else if (what < 8) {
            // Moved to the other parent and, now and then, back again as its last child.
            const size_t k = pick(inA);
            Transform* t = inA[k];
            inA.erase(inA.begin() + static_cast<std::ptrdiff_t>(k));
            // The child leaves a hole in A's list and is appended to B's. When it goes back it
            // must appear at the end of A's list, not in its old hole.
            t->SetParent(b, false);
            inB.push_back(t);
            if (what == 7) {
                std::erase(inB, t);
                t->SetParent(a, false);
                inA.push_back(t);
            }
        } else if (what == 8 && !inB.empty()) {
            const size_t k = pick(inB);
            Destroy(inB[k]->gameObject());
            inB.erase(inB.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
            engine().StepPhysicsOnly();  // releases what was destroyed, reading no list
        }
        // Read only now and then, so that holes pile up between reads.
        if (step % 37 == 0 || step > 2990) {
            // The comparison covers the order as well as the members, and ASSERT stops at the
            // first step where engine and model part.
            ASSERT_EQ(a->Children(), inA) << "step " << step;
            ASSERT_EQ(b->Children(), inB) << "step " << step;
            for (size_t i = 0; i < inA.size(); ++i) {
                ASSERT_EQ(inA[i]->GetSiblingIndex(), static_cast<int>(i));
                ASSERT_EQ(a->GetChild(static_cast<int>(i)), inA[i]);
            }
        }
    }
    if (inA.size() > 2) {
        inA.back()->SetAsFirstSibling();
        // Rotating by one through reverse iterators brings the last element to the front: x y z
        // becomes z x y, as SetAsFirstSibling does to the real list.
        std::rotate(inA.rbegin(), inA.rbegin() + 1, inA.rend());
        // No frame or physics step follows, so the destroyed child has to be missing from the list
        // before it is released. More than two children guarantee that index 1 exists and that
        // some remain.
        Destroy(inA[1]->gameObject());
        inA.erase(inA.begin() + 1);
        EXPECT_EQ(a->Children(), inA);
        for (size_t i = 0; i < inA.size(); ++i) EXPECT_EQ(inA[i]->GetSiblingIndex(), static_cast<int>(i));
    }
}

TEST_F(TransformTest, ActivityFollowsTheParent) {
    SceneObject* p = CreateObject("P");
    SceneObject* c = CreateObject("C", p->transform());
    p->SetActive(false);
    EXPECT_TRUE(c->activeSelf());
    EXPECT_FALSE(c->activeInHierarchy());
    // C's own switch stayed on all the time, so losing the inactive parent is enough to make it
    // active in the hierarchy.
    c->transform()->SetParent(nullptr);
    EXPECT_TRUE(c->activeInHierarchy()) << "leaving an inactive parent wakes the object";
    EXPECT_EQ(engine().Find("C"), c);
}

}  // namespace
