/*
 * Spreads numbered tasks over a pool of worker threads and the calling thread. ParallelRanges and
 * ParallelAfterReports cut rows into blocks and pass them to ParallelFor, which runs them in place
 * or hands them to the handle's CThreadPool. Run publishes one loop under the mutex and raises
 * m_generation to wake the workers; caller and workers then draw indices in Drain until none is
 * left. The pool holds a single loop at a time, so Run must not be entered from two threads at
 * once.
 */
#include "ThreadPool.h"

#include <algorithm>

#include "StitchOptions.h"

namespace stitch {

namespace {
// Set on a thread while it runs a task: a loop split inside a task runs on that thread alone.
thread_local bool t_inTask = false;

// Restores the earlier value instead of false, so the flag stays right if tasks nest, and also
// when a task throws.
struct TaskFlag {
    bool saved = t_inTask;
    TaskFlag() { t_inTask = true; }
    ~TaskFlag() { t_inTask = saved; }
    TaskFlag(const TaskFlag&) = delete;
    TaskFlag& operator=(const TaskFlag&) = delete;
};
}  // namespace

CThreadPool::CThreadPool(int64_t threads) {
    // The caller works too, so 4 threads means 3 workers; 0 or less counts as 1 and starts none.
    const int64_t extra = std::max<int64_t>(threads, 1) - 1;
    m_workers.reserve(static_cast<size_t>(extra));
    for (int64_t i = 0; i < extra; ++i) m_workers.emplace_back([this] { Work(); });
}

CThreadPool::~CThreadPool() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex, so a worker that has just tested its wait condition cannot miss the
        // wake-up and leave join waiting forever.
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers) t.join();
}

// Takes tasks until none is left; called with the mutex free.
void CThreadPool::Drain() {
    for (;;) {
        int64_t i;
        const std::function<void(int64_t)>* task;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Index and task pointer are read under one lock. A worker that wakes after Run has
            // finished finds both counters at 0 and never touches the old pointer.
            if (m_next >= m_count) return;
            i = m_next++;
            task = m_task;
        }
        try {
            const TaskFlag flag;
            (*task)(i);
        } catch (...) {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_error) m_error = std::current_exception();
            m_next = m_count;  // the rest is not needed any more
        }
    }
}

void CThreadPool::Work() {
    // Equal to the initial m_generation, so a new worker sleeps until the first Run, or joins it
    // at once if it was published before the thread started.
    uint64_t seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [&] { return m_stop || m_generation != seen; });
            if (m_stop) return;
            seen = m_generation;
            // Counted in the same locked step that notices the loop, so Run cannot return while
            // this worker may still be running one of its tasks.
            ++m_busy;
        }
        Drain();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            --m_busy;
        }
        m_done.notify_all();
    }
}

void CThreadPool::Run(int64_t count, const std::function<void(int64_t)>& task) {
    if (count <= 0) return;
    if (m_workers.empty() || count == 1) {
        // t_inTask is not set on this path.
        for (int64_t i = 0; i < count; ++i) task(i);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_task = &task;
        m_count = count;
        m_next = 0;
        m_error = nullptr;
        ++m_generation;
    }
    m_wake.notify_all();
    Drain();
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Both conditions matter: indices may be used up while a worker is still inside its last
        // task. The task object belongs to the caller, so the pointer is dropped before returning.
        m_done.wait(lock, [&] { return m_busy == 0 && m_next >= m_count; });
        m_task = nullptr;
        m_count = m_next = 0;
        error = m_error;
        m_error = nullptr;
    }
    if (error) std::rethrow_exception(error);
}

int64_t ThreadCountOf(const CStitchOptions* opts) {
    if (opts && opts->threadCount > 0) return opts->threadCount;
    // hardware_concurrency may return 0 when the number is unknown.
    return std::max<int64_t>(static_cast<int64_t>(std::thread::hardware_concurrency()), 1);
}

void ParallelFor(const CStitchOptions* opts, int64_t count,
                 const std::function<void(int64_t)>& task) {
    // The smaller number only decides whether to go parallel. With 8 threads and 3 tasks the pool
    // still has 8, so short loops do not rebuild it.
    const int64_t threads = opts && !t_inTask ? std::min(ThreadCountOf(opts), count) : 1;
    if (threads <= 1) {
        for (int64_t i = 0; i < count; ++i) task(i);
        return;
    }
    const int64_t wanted = ThreadCountOf(opts);
    if (!opts->threadPool || opts->threadPool->Threads() != wanted) {
        // Destroying the old pool first joins its threads before the new ones start.
        opts->threadPool.reset();
        opts->threadPool = std::make_unique<CThreadPool>(wanted);
    }
    opts->threadPool->Run(count, task);
}

void ParallelRanges(const CStitchOptions* opts, int64_t n, int64_t grain, int64_t align,
                    const std::function<void(int64_t, int64_t)>& rows) {
    if (n <= 0) return;
    align = std::max<int64_t>(align, 1);
    // A few blocks a thread keep the threads evenly busy on uneven rows.
    const int64_t threads = opts ? ThreadCountOf(opts) : 1;
    // With n = 1000, 4 threads, grain 16 and align 4, this gives 63, rounded up to 64 below. That
    // makes 16 blocks, the last being rows 960 to 1000.
    int64_t block = std::max<int64_t>(grain, (n + 4 * threads - 1) / (4 * threads));
    block = (block + align - 1) / align * align;
    const int64_t blocks = (n + block - 1) / block;
    ParallelFor(opts, blocks, [&](int64_t b) { rows(b * block, std::min(n, (b + 1) * block)); });
}

bool ParallelAfterReports(const CStitchOptions* opts, int64_t n, int64_t align,
                          const std::function<bool(int64_t)>& report,
                          const std::function<void(int64_t, int64_t)>& lines) {
    // Blocks of a few dozen lines a thread keep the reports close to the work.
    const int64_t block = (32 * ThreadCountOf(opts) + 32 + align - 1) / align * align;
    for (int64_t start = 0; start < n; start += block) {
        const int64_t end = std::min(n, start + block);
        for (int64_t i = start; i < end; ++i) {
            // A cancel leaves all earlier blocks finished and no line of this block started.
            if (report(i)) return true;
        }
        ParallelRanges(opts, end - start, align, align,
                       [&](int64_t from, int64_t to) { lines(start + from, start + to); });
    }
    return false;
}

}  // namespace stitch
