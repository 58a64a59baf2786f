/*
 * Serves a stitch callback table from photos held in memory and tracks what it hands out. Table
 * fills the slots; those with a context argument reach their host through it, while Alloc has none
 * and charges g_current. LoadImage builds a fresh block per call and keeps it in m_liveImages
 * until FreeImage returns it; Alloc and Free pair up the same way over m_liveBlocks. The context
 * is a bare pointer, so a host must outlive the use of its table.
 */
#include "EngineHost.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

using namespace stitch;

namespace testhost {

namespace {
// The memory slots carry no context: blocks are counted for the host whose table was made
// last, and given back to whichever live host made them.
EngineHost* g_current = nullptr;
std::vector<EngineHost*>& LiveHosts() {
    static std::vector<EngineHost*> hosts;
    return hosts;
}
}  // namespace

EngineHost::EngineHost() {
    g_current = this;
    LiveHosts().push_back(this);
}

// Releases whatever was not given back, so leak counts have to be read while the host is still
// alive.
EngineHost::~EngineHost() {
    for (DIB* d : m_liveImages) std::free(d);
    for (DIB* d : m_liveBlocks) std::free(d);
    auto& hosts = LiveHosts();
    hosts.erase(std::remove(hosts.begin(), hosts.end(), this), hosts.end());
    // Falls back to the youngest surviving host, so Alloc does not count on a destroyed one.
    if (g_current == this) g_current = hosts.empty() ? nullptr : hosts.back();
}

StitchCallbacks EngineHost::Table(bool withMemory) {
    g_current = this;
    StitchCallbacks t{};
    t.context = this;
    t.progress = &Progress;
    t.loadImage = &LoadImage;
    t.freeImage = &FreeImage;
    t.resultCreated = &ResultCreated;
    if (withMemory) {
        t.memAlloc = &Alloc;
        t.memLock = &Lock;
        t.memUnlock = &Unlock;
        t.memFree = &Free;
    }
    return t;
}

void EngineHost::AddPhoto(const std::string& path, Photo photo) {
    // A path stays in one map only: LoadImage searches m_photos first, so an old photo would hide
    // a raw bitmap added later.
    m_raw.erase(path);
    m_photos[path] = std::move(photo);
}

void EngineHost::AddRawBitmap(const std::string& path, int64_t width, int64_t height, int bits) {
    m_photos.erase(path);
    m_raw[path] = Raw{width, height, bits};
}

void EngineHost::FailLoad(const std::string& path, int64_t code) {
    m_loadFailures[path] = code;
}

std::vector<std::vector<int64_t>> EngineHost::ReportRuns() const {
    std::vector<std::vector<int64_t>> runs;
    for (size_t i = 0; i < m_reports.size(); ++i) {
        // Zeros in a row stay in one run: 0, 0, 50, 100, 0, 40 splits into {0, 0, 50, 100} and {0,
        // 40}.
        if (runs.empty() ||
            (m_reports[i] == 0 && !runs.back().empty() && runs.back().back() != 0)) {
            runs.emplace_back();
        }
        runs.back().push_back(m_reports[i]);
    }
    return runs;
}

void EngineHost::Progress(int64_t percent, uint8_t* cancel, void* context) {
    EngineHost* h = From(context);
    h->m_reports.push_back(percent);
    // The report just pushed is counted. After 5 reports CancelAtReport(2) sets the mark to 7, so
    // the second new report cancels, and so do those after it.
    if (h->m_cancelAt > 0 && static_cast<int64_t>(h->m_reports.size()) >= h->m_cancelAt) {
        *cancel = 1;
    }
}

int64_t EngineHost::LoadImage(const char* path, DIB** out, void* context) {
    EngineHost* h = From(context);
    ++h->m_loadCount;
    h->m_loadedPaths.emplace_back(path);
    if (!out) return -4;
    *out = nullptr;
    // Looked up before the photos, so a registered path can fail and load again after
    // ClearLoadFailures.
    if (auto f = h->m_loadFailures.find(path); f != h->m_loadFailures.end()) return f->second;
    DIB* block = nullptr;
    if (auto p = h->m_photos.find(path); p != h->m_photos.end()) {
        block = PhotoToDib(p->second);
    } else if (auto r = h->m_raw.find(path); r != h->m_raw.end()) {
        block = MakeDib(r->second.width, r->second.height, r->second.bits);
    } else {
        return -4;
    }
    h->m_liveImages.insert(block);
    *out = block;
    return 0;
}

void EngineHost::FreeImage(DIB** ref, void* context) {
    EngineHost* h = From(context);
    if (!ref || !*ref) return;
    // Only a block this host delivered is freed; an unknown pointer is merely cleared.
    if (h->m_liveImages.erase(*ref)) std::free(*ref);
    *ref = nullptr;
}

int64_t EngineHost::ResultCreated(DIB*, void* context) {
    ++From(context)->m_resultsCreated;
    return 0;
}

DIB* EngineHost::Alloc(uint64_t bytes) {
    EngineHost* h = g_current;
    ++h->m_allocCount;
    // Refused requests count too. After 3 allocations FailAllocationsFrom(1) sets the mark to 4,
    // so the next call is the first to fail.
    if (h->m_failAllocFrom > 0 && h->m_allocCount >= h->m_failAllocFrom) return nullptr;
    // malloc(0) may return null, which would look like a failed allocation.
    auto* block = static_cast<DIB*>(std::malloc(bytes ? bytes : 1));
    if (block) h->m_liveBlocks.insert(block);
    return block;
}

void* EngineHost::Lock(DIB* handle) {
    return handle;
}

int64_t EngineHost::Unlock(DIB*) {
    return 1;
}

void EngineHost::Free(DIB* handle) {
    if (!handle) return;
    for (EngineHost* h : LiveHosts()) {
        if (h->m_liveBlocks.erase(handle)) {
            std::free(handle);
            return;
        }
    }
}

NameTable::NameTable(const std::vector<std::string>& names) {
    for (const std::string& n : names) Add(n);
}

void NameTable::Add(const std::string& name) {
    const size_t at = m_bytes.size();
    // The slot is zero-filled and at most kStitchNameSize - 1 bytes are copied, so a longer name
    // is cut and the terminator At relies on remains.
    m_bytes.resize(at + kStitchNameSize, 0);
    std::memcpy(&m_bytes[at], name.data(), std::min(name.size(), kStitchNameSize - 1));
}

std::vector<std::string> NameTable::All() const {
    std::vector<std::string> v;
    for (int64_t i = 0; i < Count(); ++i) v.push_back(At(i));
    return v;
}

}  // namespace testhost
