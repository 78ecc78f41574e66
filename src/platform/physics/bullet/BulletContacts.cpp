// Contacts after a step: touching pairs gathered from Bullet's manifolds, reported to the colliders' listeners.
#include "platform/physics/bullet/BulletContacts.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>

namespace bulletworld {
namespace {
// `callback` names the listener's function in the log when it fails; the other listeners still hear the report.
void Deliver(SceneObject* target, const char* callback, const std::function<void(CollisionListener&)>& call) {
    // Nothing is delivered to a dead or inactive object.
    if (!target || !target->IsAlive() || !target->activeInHierarchy()) return;
    // Listeners run over a copied list, so a callback that adds a component to this object does
    // not change the list being walked.
    std::vector<Component*> list;
    for (auto& c : target->Components()) list.push_back(c.get());
    for (Component* c : list) {
        // State is read just before each call, because an earlier listener in the list may have
        // disabled this one.
        if (!c->IsAlive() || !c->isActiveAndEnabled()) continue;
        auto* listener = dynamic_cast<CollisionListener*>(c);
        if (!listener) continue;
        try {
            call(*listener);
        } catch (const std::exception& e) {
            Log::Error(std::string(callback) + " failed: " + e.what(), target);
        } catch (...) {
            Log::Error(std::string(callback) + " failed with an unknown exception", target);
        }
    }
}

// The receivers of a collider's reports: its body's object, and its own object when that differs.
void DeliverTo(Collider* self, const char* callback, const std::function<void(CollisionListener&)>& call) {
    Rigidbody* rb = self->attachedRigidbody();
    // Without a body, `first` is the collider's own object and the second delivery below is
    // skipped, so one object does not hear the same report twice.
    SceneObject* first = rb ? rb->gameObject() : self->gameObject();
    Deliver(first, callback, call);
    // The first delivery may have destroyed the collider or moved things about, so it is checked
    // again before its own object is asked for.
    if (self->IsAlive() && self->gameObject() != first) Deliver(self->gameObject(), callback, call);
}

// Turns the report for one collider into the report for its partner `selfCollider`. Directions
// flip while positions and separations stay: an impulse of (0, 5, 0) on one side becomes (0, -5,
// 0) on the other.
Collision Mirror(const Collision& c, Collider* selfCollider) {
    Collision m;
    m.collider = c.thisCollider;
    m.rigidbody = c.thisCollider ? c.thisCollider->attachedRigidbody() : nullptr;
    m.thisCollider = selfCollider;
    m.relativeVelocity = -c.relativeVelocity;
    m.impulse = -c.impulse;
    m.contacts = c.contacts;
    for (auto& p : m.contacts) {
        p.normal = -p.normal;
        std::swap(p.thisCollider, p.otherCollider);
        std::swap(p.thisPartIndex, p.otherPartIndex);
    }
    return m;
}

enum class ContactPhase { Enter, Stay, Exit };

// Holds a copy of the pair's data, so an exit event outlives the previous map it was made from.
struct ContactEvent {
    ContactPhase phase;
    PairData data;
};

// Enter, stay and exit, in order of collider ids so that every peer sees the same sequence.
std::vector<ContactEvent> EventsSince(const ContactPairs& previous, const ContactPairs& now) {
    // Previous pairs (1,2) and (1,3) against current pairs (1,3) and (2,4) give, once sorted, exit
    // (1,2), stay (1,3), enter (2,4).
    std::vector<ContactEvent> events;
    for (auto& [key, d] : now) events.push_back({previous.count(key) ? ContactPhase::Stay : ContactPhase::Enter, d});
    // A pair that lost one of its colliders gets no exit, as there is no longer a partner to name.
    for (auto& [key, d] : previous)
        if (!now.count(key) && d.a && d.b) events.push_back({ContactPhase::Exit, d});
    // Exits were appended after all the others, so sorting puts them back in id order. A missing
    // collider counts as id 0, which keeps the comparison from dereferencing null.
    std::stable_sort(events.begin(), events.end(), [](const ContactEvent& x, const ContactEvent& y) {
        uint64_t xa = x.data.a ? x.data.a->id() : 0, ya = y.data.a ? y.data.a->id() : 0;
        uint64_t xb = x.data.b ? x.data.b->id() : 0, yb = y.data.b ? y.data.b->id() : 0;
        return xa != ya ? xa < ya : xb < yb;
    });
    return events;
}

// Each side is told of the other's collider; a's receivers hear it before b's.
void ReportTrigger(const ContactEvent& ev, Collider* a, Collider* b) {
    auto call = [&](CollisionListener& l, Collider& other) {
        if (ev.phase == ContactPhase::Enter)
            l.OnTriggerEnter(other);
        else if (ev.phase == ContactPhase::Stay)
            l.OnTriggerStay(other);
        else
            l.OnTriggerExit(other);
    };
    const char* callback = ev.phase == ContactPhase::Enter  ? "OnTriggerEnter"
                           : ev.phase == ContactPhase::Stay ? "OnTriggerStay"
                                                            : "OnTriggerExit";
    // The partner is looked up afresh for each listener, since the one before may have destroyed
    // it.
    DeliverTo(a, callback, [&](CollisionListener& l) {
        if (Collider* other = ev.data.b.get()) call(l, *other);
    });
    // Listeners on a's side may have destroyed either collider. The raw pointer `b` is used only
    // after its reference in the event is checked again.
    if (!ev.data.a || !ev.data.b) return;
    DeliverTo(b, callback, [&](CollisionListener& l) {
        if (Collider* other = ev.data.a.get()) call(l, *other);
    });
}

// The pair's data is stored from a's side, so a's report is copied straight from it and b's is its
// mirror. Both are complete before the first listener runs.
void ReportCollision(const ContactEvent& ev, Collider* a, Collider* b) {
    Collision forA;
    forA.collider = b;
    forA.rigidbody = b->attachedRigidbody();
    forA.thisCollider = a;
    forA.relativeVelocity = ev.data.relativeVelocityForA;
    forA.impulse = ev.data.impulseOnA;
    // An exit carries no points, but its velocity and impulse are those gathered when the pair
    // last touched.
    if (ev.phase != ContactPhase::Exit) forA.contacts = ev.data.points;
    Collision forB = Mirror(forA, b);
    auto call = [&](CollisionListener& l, const Collision& c) {
        if (ev.phase == ContactPhase::Enter)
            l.OnCollisionEnter(c);
        else if (ev.phase == ContactPhase::Stay)
            l.OnCollisionStay(c);
        else
            l.OnCollisionExit(c);
    };
    const char* callback = ev.phase == ContactPhase::Enter  ? "OnCollisionEnter"
                           : ev.phase == ContactPhase::Stay ? "OnCollisionStay"
                                                            : "OnCollisionExit";
    DeliverTo(a, callback, [&](CollisionListener& l) { call(l, forA); });
    if (!ev.data.a || !ev.data.b) return;
    DeliverTo(b, callback, [&](CollisionListener& l) { call(l, forB); });
}
}  // namespace

// Points are grouped by collider pair and not by manifold, because a manifold between two compound
// bodies can hold points of several colliders.
ContactPairs GatherTouchingPairs(BulletPhysicsWorld::State& state) {
    // A collider without a body counts as standing still.
    auto velocityOf = [](Collider* c) {
        Rigidbody* rb = c->attachedRigidbody();
        if (!rb || !rb->physicsProxy) return Vector3();
        return FromBt(static_cast<ObjectEntry*>(rb->physicsProxy)->preVelocity);
    };
    // Finds the collider entry behind Bullet's child index. `part` stays -1 unless the answer
    // comes from the list of children.
    auto mapChild = [](ObjectEntry* entry, int index, int& part) -> ColliderEntry* {
        part = -1;
        if (!entry || entry->children.empty()) return entry && entry->single ? entry->single : nullptr;
        if (entry->single && !entry->compound) return entry->single;
        // An index out of range falls back on the first child: with three children, 2 picks the
        // third, while -1 or 7 picks the first.
        size_t i = index >= 0 && size_t(index) < entry->children.size() ? size_t(index) : 0;
        part = entry->children[i].part;
        return entry->children[i].entry;
    };
    std::map<PairKey, PairData> pairs;
    int manifolds = state.dispatcher.getNumManifolds();
    for (int m = 0; m < manifolds; ++m) {
        btPersistentManifold* pm = state.dispatcher.getManifoldByIndexInternal(m);
        auto* o0 = static_cast<ObjectEntry*>(pm->getBody0()->getUserPointer());
        auto* o1 = static_cast<ObjectEntry*>(pm->getBody1()->getUserPointer());
        if (!o0 || !o1) continue;
        for (int p = 0; p < pm->getNumContacts(); ++p) {
            const btManifoldPoint& cp = pm->getContactPoint(p);
            // Bullet also keeps points of shapes that are near but still apart. The distance is
            // negative when they overlap, so overlapping points pass.
            if (cp.getDistance() > kContactOffset) continue;
            int part0, part1;
            ColliderEntry* e0 = mapChild(o0, cp.m_index0, part0);
            ColliderEntry* e1 = mapChild(o1, cp.m_index1, part1);
            if (!e0 || !e1 || e0 == e1) continue;
            Collider* c0 = e0->collider;
            Collider* c1 = e1->collider;
            if (!c0->IsAlive() || !c1->IsAlive()) continue;
            Rigidbody* r0 = c0->attachedRigidbody();
            Rigidbody* r1 = c1->attachedRigidbody();
            if (r0 && r0 == r1) continue;
            bool trigger = c0->isTrigger || c1->isTrigger;
            // A trigger pair needs a body on at least one side; a solid pair needs one that is not
            // kinematic. A kinematic body against a static wall is therefore reported only if one
            // of them is a trigger.
            if (trigger ? (!r0 && !r1) : !((r0 && !r0->isKinematic) || (r1 && !r1->isKinematic))) continue;
            // The lower id becomes `a`, whichever order Bullet lists the bodies in. Otherwise a
            // swapped order would change the key and turn a stay into an exit and an enter.
            bool swap = c1->id() < c0->id();
            Collider* a = swap ? c1 : c0;
            Collider* b = swap ? c0 : c1;
            PairData& d = pairs[PairKey{a->id(), b->id()}];
            // The first point of a pair fills in the shared fields; later points, even from
            // another manifold, only add to the points and the impulse.
            if (!d.a) {
                d.a = a;
                d.b = b;
                d.trigger = trigger;
                d.relativeVelocityForA = velocityOf(b) - velocityOf(a);
            }
            // Bullet's normal points from body 1 to body 0.
            Vector3 normal0 = FromBt(cp.m_normalWorldOnB);
            ContactPoint point;
            point.point = FromBt((cp.getPositionWorldOnA() + cp.getPositionWorldOnB()) * 0.5f);
            // Either way the normal ends up pointing towards `a`, which makes the impulse below
            // the one acting on `a`.
            point.normal = swap ? -normal0 : normal0;
            point.separation = float(cp.getDistance());
            point.thisCollider = a;
            point.otherCollider = b;
            point.thisPartIndex = swap ? part1 : part0;
            point.otherPartIndex = swap ? part0 : part1;
            d.points.push_back(point);
            // Sums the push along the normals: two points with an upward normal and impulses 2 and
            // 3 give 5 upward.
            d.impulseOnA += point.normal * float(cp.getAppliedImpulse());
        }
    }
    return pairs;
}

void ReportContacts(BulletPhysicsWorld::State& state, ContactPairs&& now) {
    // The events must be worked out before the next line overwrites the previous pairs.
    std::vector<ContactEvent> events = EventsSince(state.previousPairs, now);
    // Stored before any listener runs, so the record of this step is complete whatever a callback
    // does.
    state.previousPairs = std::move(now);
    for (const ContactEvent& ev : events) {
        Collider* a = ev.data.a.get();
        Collider* b = ev.data.b.get();
        // A listener called for an earlier event may have destroyed a collider of this one.
        if (!a || !b) continue;
        if (ev.data.trigger)
            ReportTrigger(ev, a, b);
        else
            ReportCollision(ev, a, b);
    }
}
}  // namespace bulletworld
