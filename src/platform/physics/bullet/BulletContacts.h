// Contacts after a step: the touching collider pairs, and the enter, stay and exit reports made from them.
#pragma once

#include "platform/physics/bullet/BulletWorldState.h"

namespace bulletworld {
using ContactPairs = std::map<PairKey, PairData>;

// The collider pairs touching after the step just taken.
ContactPairs GatherTouchingPairs(BulletPhysicsWorld::State& state);

// Reports what began, went on and ended since the last step's pairs, which `now` then replaces.
void ReportContacts(BulletPhysicsWorld::State& state, ContactPairs&& now);
}  // namespace bulletworld
