// CThreadPool: a few worker threads that share the pixel loops of one engine call with the
// calling thread. Work is cut into numbered tasks whose results never depend on which thread
// ran them, so a result is the same for every thread count; the caller returns only when
// every task is done, and it alone reports progress and calls the host.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace stitch {

class CStitchOptions;

class CThreadPool {
  public:
    // threads: the threads that work, the caller included (at least 1).
    explicit CThreadPool(int64_t threads);
    ~CThreadPool();
    CThreadPool(const CThreadPool&) = delete;
    CThreadPool& operator=(const CThreadPool&) = delete;

    int64_t Threads() const { return static_cast<int64_t>(m_workers.size()) + 1; }
    // Runs task(i) for every i in [0, count) and waits for all of them. The first exception a
    // task throws is thrown again here once the others are done.
    void Run(int64_t count, const std::function<void(int64_t)>& task);

  private:
    void Work();
    void Drain();

    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake, m_done;
    const std::function<void(int64_t)>* m_task = nullptr;
    int64_t m_count = 0, m_next = 0, m_busy = 0;
    uint64_t m_generation = 0;
    bool m_stop = false;
    std::exception_ptr m_error;
};

// The threads a handle works with: its chosen count, or every core when none was chosen.
int64_t ThreadCountOf(const CStitchOptions* opts);

// Runs task(i) for i in [0, count) on the handle's threads (on the caller alone without a
// handle, with one thread or one task, or when called from inside a task).
void ParallelFor(const CStitchOptions* opts, int64_t count,
                 const std::function<void(int64_t)>& task);

// Runs rows(begin, end) over [0, n) in blocks of about `grain` (a multiple of `align`)
// items, in parallel as ParallelFor does.
void ParallelRanges(const CStitchOptions* opts, int64_t n, int64_t grain, int64_t align,
                    const std::function<void(int64_t, int64_t)>& rows);

// A loop over n lines that reports at every line: the lines go in blocks, each block's
// reports first on the calling thread, then its lines in parallel (ranges start at multiples
// of `align`). The host sees the same reports, and a cancel stops at the same one: true then.
bool ParallelAfterReports(const CStitchOptions* opts, int64_t n, int64_t align,
                          const std::function<bool(int64_t)>& report,
                          const std::function<void(int64_t, int64_t)>& lines);

}  // namespace stitch
