// The thread that builds navigation tiles: takes jobs in order, hands results back for the main thread to
// collect at a step boundary. The worker keeps each tile's polygons for jobs that change only links.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "platform/navigation/recast/NavBuildData.h"

class RecastTileWorker {
public:
    RecastTileWorker() = default;
    ~RecastTileWorker();  // finishes the job in hand, drops the rest and frees unclaimed tile data
    RecastTileWorker(const RecastTileWorker&) = delete;
    RecastTileWorker& operator=(const RecastTileWorker&) = delete;

    void Push(std::vector<NavTileJob> jobs);
    // Moves finished results out, in the order they were pushed.
    void TakeResults(std::vector<NavTileResult>& out);
    // Blocks until every job up to and including `batch` is finished.
    void WaitFor(uint64_t batch);
    bool Idle() const;

private:
    void Run();

    mutable std::mutex mutex;
    std::condition_variable wake, done;
    std::deque<NavTileJob> queue;
    std::vector<NavTileResult> results;
    uint64_t lastFinishedBatch = 0;
    bool busy = false;
    bool stopping = false;
    std::thread thread;
    // Touched by the worker thread only.
    std::map<std::pair<int, int>, std::shared_ptr<NavTilePolys>> polys;
};
