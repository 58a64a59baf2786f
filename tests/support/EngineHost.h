// An engine host for tests: a callback table whose memory functions count blocks and can be
// told to fail, whose load slot serves photos made in memory as upright 24-bit bottom-up
// bitmap blocks, and whose progress slot records every report and can cancel at the N-th.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "Photo.h"
#include "StitchEngine.h"

namespace testhost {

class EngineHost {
  public:
    EngineHost();
    ~EngineHost();
    EngineHost(const EngineHost&) = delete;
    EngineHost& operator=(const EngineHost&) = delete;

    // The table with this host as context; withMemory adds the four counting memory slots.
    StitchCallbacks Table(bool withMemory = true);

    // Photos the load slot serves by path.
    void AddPhoto(const std::string& path, Photo photo);
    // Serves a block of any bit count with the given pixel bytes value (for refusal tests).
    void AddRawBitmap(const std::string& path, int64_t width, int64_t height, int bits);
    // Makes the load slot answer `code` for this path (0 with no bitmap when code is 0).
    void FailLoad(const std::string& path, int64_t code);
    void ClearLoadFailures() { m_loadFailures.clear(); }

    // Memory: allocation number n (1-based, counted from now) and every later one fail.
    void FailAllocationsFrom(int64_t n) { m_failAllocFrom = m_allocCount + n; }
    void AllowAllocations() { m_failAllocFrom = -1; }
    int64_t LiveBlocks() const { return static_cast<int64_t>(m_liveBlocks.size()); }
    int64_t Allocations() const { return m_allocCount; }

    // Photos delivered through the load slot and not yet given back through the free slot.
    int64_t LiveLoadedImages() const { return static_cast<int64_t>(m_liveImages.size()); }
    int64_t Loads() const { return m_loadCount; }
    const std::vector<std::string>& LoadedPaths() const { return m_loadedPaths; }

    // Progress: every report in order; cancel at report k (1-based, counted from now).
    const std::vector<int64_t>& Reports() const { return m_reports; }
    void ClearReports() { m_reports.clear(); }
    void CancelAtReport(int64_t k) { m_cancelAt = static_cast<int64_t>(m_reports.size()) + k; }
    void NeverCancel() { m_cancelAt = -1; }
    // Splits the reports into runs, each starting where a report of 0 follows a report.
    std::vector<std::vector<int64_t>> ReportRuns() const;

    // Results told through the result-created slot.
    int64_t ResultsCreated() const { return m_resultsCreated; }

    // The host whose callbacks are running (for the free functions behind the table).
    static EngineHost* From(void* context) { return static_cast<EngineHost*>(context); }

    // Slots; public so a test may wrap them.
    static void Progress(int64_t percent, uint8_t* cancel, void* context);
    static int64_t LoadImage(const char* path, DIB** out, void* context);
    static void FreeImage(DIB** ref, void* context);
    static int64_t ResultCreated(DIB* result, void* context);
    static DIB* Alloc(uint64_t bytes);
    static void* Lock(DIB* handle);
    static int64_t Unlock(DIB* handle);
    static void Free(DIB* handle);

  private:
    std::map<std::string, Photo> m_photos;
    struct Raw {
        int64_t width, height;
        int bits;
    };
    std::map<std::string, Raw> m_raw;
    std::map<std::string, int64_t> m_loadFailures;
    std::set<DIB*> m_liveImages;
    std::set<DIB*> m_liveBlocks;
    std::vector<std::string> m_loadedPaths;
    std::vector<int64_t> m_reports;
    int64_t m_cancelAt = -1;
    int64_t m_allocCount = 0;
    int64_t m_failAllocFrom = -1;
    int64_t m_loadCount = 0;
    int64_t m_resultsCreated = 0;
};

// A table of photo names in the engine's 1,024-byte slots.
class NameTable {
  public:
    NameTable() = default;
    explicit NameTable(const std::vector<std::string>& names);
    void Add(const std::string& name);
    StitchName* Data() { return reinterpret_cast<StitchName*>(m_bytes.data()); }
    int64_t Count() const { return static_cast<int64_t>(m_bytes.size() / kStitchNameSize); }
    std::string At(int64_t i) const { return std::string(&m_bytes[i * kStitchNameSize]); }
    std::vector<std::string> All() const;

  private:
    std::vector<char> m_bytes;
};

}  // namespace testhost
