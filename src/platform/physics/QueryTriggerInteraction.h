// Whether a physics query sees trigger colliders.
#pragma once

enum class QueryTriggerInteraction {
    UseGlobal,  // follow Physics::queriesHitTriggers
    Ignore,
    Collide,
};
