// The host's check that a client's request names a place within reach of that client's own body.
#pragma once

#include <cstdint>

#include "platform/core/Vector3.h"

namespace ClientReach {
// Metres allowed beyond a request's own reach: the eye's height above the body's centre and the body's
// interpolation lag on the host (about a fifth of a second of running).
constexpr float kSlack = 3;

// False, with a warning naming `what`, when the client has no body on the host or `point` is further than
// `reach` from it or not finite.
bool WithinReach(uint64_t client, const Vector3& point, float reach, const char* what);
}  // namespace ClientReach
