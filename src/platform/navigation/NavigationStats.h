// Counters and timings of the navigation service, for the benchmark, the debug view and tests.
#pragma once

#include <cstdint>

struct NavigationStats {
    uint64_t updateRequests = 0;   // UpdateNavMesh calls that reached the service
    uint64_t tilesQueued = 0;      // tile builds asked of the worker, full builds included
    uint64_t tilesBuilt = 0;       // tile builds finished by the worker
    uint64_t tilesSwapped = 0;     // tiles put in use on the main thread
    uint64_t batchesSwapped = 0;   // groups of tiles put in use together (one per request)
    int tilesInUse = 0;
    int pendingBatches = 0;        // requested, not yet in use
    double lastBatchWorkerMs = 0;  // worker time of the last batch put in use
    double lastStepMainMs = 0;     // main-thread time of the last navigation step (swaps, collection, crowd)
    double lastCollectMs = 0;      // main-thread time of the last request's geometry snapshot
    int lastBatchSteps = 0;        // physics steps between the last batch's request and its use
    int agents = 0;
    int sources = 0;               // colliders the surfaces collected
    int lastSnapshotShapes = 0;    // of them, those the last request's tiles could touch
};
