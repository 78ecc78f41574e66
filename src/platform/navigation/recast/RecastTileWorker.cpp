/*
 * Runs tile builds on one background thread, fed by a queue and emptied through a result list. One
 * mutex guards the queue, results and progress fields; `wake` signals new work or shutdown, and
 * `done` signals each finished job. Batch ids must rise from push to push, since waiting compares
 * them by size.
 */
#include "platform/navigation/recast/RecastTileWorker.h"

#include <DetourAlloc.h>

#include "platform/navigation/recast/RecastTileBuilder.h"

RecastTileWorker::~RecastTileWorker() {
    {
        std::lock_guard<std::mutex> lock(mutex);
        stopping = true;
        queue.clear();
    }
    wake.notify_all();
    if (thread.joinable()) thread.join();
    for (NavTileResult& r : results) dtFree(r.data);
}

void RecastTileWorker::Push(std::vector<NavTileJob> jobs) {
    if (jobs.empty()) return;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (NavTileJob& j : jobs) queue.push_back(std::move(j));
        // The thread starts with the first job. It blocks on the mutex until this scope ends.
        if (!thread.joinable()) thread = std::thread([this] { Run(); });
    }
    wake.notify_one();
}

void RecastTileWorker::TakeResults(std::vector<NavTileResult>& out) {
    std::lock_guard<std::mutex> lock(mutex);
    for (NavTileResult& r : results) out.push_back(std::move(r));
    results.clear();
}

void RecastTileWorker::WaitFor(uint64_t batch) {
    std::unique_lock<std::mutex> lock(mutex);
    // The idle test keeps a batch that was never queued from blocking forever.
    done.wait(lock, [&] { return lastFinishedBatch >= batch || (queue.empty() && !busy) || stopping; });
}

bool RecastTileWorker::Idle() const {
    std::lock_guard<std::mutex> lock(mutex);
    return queue.empty() && !busy;
}

void RecastTileWorker::Run() {
    std::unique_lock<std::mutex> lock(mutex);
    for (;;) {
        wake.wait(lock, [&] { return stopping || !queue.empty(); });
        if (stopping) return;
        NavTileJob job = std::move(queue.front());
        queue.pop_front();
        busy = true;
        lock.unlock();
        // Built unlocked, so other threads can push and collect meanwhile; `busy` marks the job
        // that is no longer queued.
        NavTileResult r = RecastTileBuilder::Build(job, polys[{job.tx, job.ty}]);
        lock.lock();
        busy = false;
        // A batch is finished when its last job is: jobs of one batch are pushed together and run in order.
        bool batchDone = queue.empty() || queue.front().batch != job.batch;
        results.push_back(std::move(r));
        if (batchDone) lastFinishedBatch = job.batch;
        done.notify_all();
    }
}
