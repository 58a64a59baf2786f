// Whole files in and out, with every failure of the system calls reported.
#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>

#include "Internal.h"

namespace imageio::detail {
namespace {

// The single owner of a descriptor, which is closed on every way out of its scope, early returns
// included.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Two copies would close the same number twice, and the second close could hit a descriptor
    // opened since.
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }

  private:
    int m_fd;
};

std::string Describe(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

// The temporaries being written, for the signal handler to remove. A slot's path is complete
// before the slot is marked used, and the handler reads only used slots.
constexpr int kSlots = 32;
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr int kSignalCount = sizeof kSignals / sizeof kSignals[0];

struct TemporarySlot {
    std::atomic<bool> used{false};
    // Fixed storage, because a signal handler must not allocate or read a std::string that may be
    // half changed.
    char path[PATH_MAX];
};
TemporarySlot g_slots[kSlots];
// The dispositions found at installation, index for index with kSignals; the handler chains to
// them and RestoreHandlers puts them back.
struct sigaction g_previous[kSignalCount];
// Serializes installing, restoring and taking slots. The signal handler must not lock it, since
// the interrupted thread may already hold it.
std::mutex g_handlerMutex;
int g_writesOpen = 0;

int SignalIndex(int signal) {
    for (int i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == signal) return i;
    }
    return -1;
}

// Only async-signal-safe calls: unlink, sigaction, raise.
void RemoveTemporaries(int signal, siginfo_t* info, void* context) {
    for (TemporarySlot& slot : g_slots) {
        // The acquire pairs with the release store in TakeSlot, so a slot seen as used has its
        // whole path visible.
        if (slot.used.load(std::memory_order_acquire)) ::unlink(slot.path);
    }
    const int index = SignalIndex(signal);
    if (index < 0) return;
    const struct sigaction& previous = g_previous[index];
    // SA_SIGINFO tells which of the two handler members is valid, so it is tested before either is
    // read.
    if (previous.sa_flags & SA_SIGINFO) {
        if (previous.sa_sigaction) previous.sa_sigaction(signal, info, context);
        return;
    }
    if (previous.sa_handler == SIG_IGN) return;
    if (previous.sa_handler != SIG_DFL) {
        previous.sa_handler(signal);
        return;
    }
    // The default action, as if we had never been there: the process ends by the signal.
    ::sigaction(signal, &previous, nullptr);
    ::raise(signal);
}

void InstallHandlers() {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    // Only the first open write installs. A second pass would store RemoveTemporaries itself in
    // g_previous, and the handler would then call itself without end.
    if (g_writesOpen++ > 0) return;
    struct sigaction ours {};
    ours.sa_sigaction = RemoveTemporaries;
    ours.sa_flags = SA_SIGINFO | SA_RESTART;
    sigemptyset(&ours.sa_mask);
    for (int i = 0; i < kSignalCount; ++i) ::sigaction(kSignals[i], &ours, &g_previous[i]);
}

void RestoreHandlers() {
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    // Each call must match one InstallHandlers. With two writes open, the first call leaves the
    // count at 1 and the handlers in place.
    if (--g_writesOpen > 0) return;
    for (int i = 0; i < kSignalCount; ++i) {
        struct sigaction current {};
        ::sigaction(kSignals[i], nullptr, &current);
        // A handler someone installed meanwhile stays.
        if ((current.sa_flags & SA_SIGINFO) && current.sa_sigaction == RemoveTemporaries) {
            ::sigaction(kSignals[i], &g_previous[i], nullptr);
        }
    }
}

int TakeSlot(const std::string& path) {
    // The terminator needs a byte too, so the longest path accepted has PATH_MAX - 1 bytes.
    if (path.size() >= PATH_MAX) return -1;
    std::lock_guard<std::mutex> lock(g_handlerMutex);
    for (int i = 0; i < kSlots; ++i) {
        TemporarySlot& slot = g_slots[i];
        if (slot.used.load(std::memory_order_relaxed)) continue;
        std::memcpy(slot.path, path.c_str(), path.size() + 1);
        slot.used.store(true, std::memory_order_release);
        return i;
    }
    return -1;  // more writes at once than slots: this one goes unguarded
}

void ReleaseSlot(int index) {
    if (index >= 0) g_slots[index].used.store(false, std::memory_order_release);
}

// The directory part by text alone: "a/b.png" gives "a", "b.png" gives "." and "/b.png" gives "/".
std::string Folder(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file a chain of symbolic links ends at, which need not exist yet.
bool FollowLinks(const std::string& path, std::string& target, int& error) {
    target = path;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat info {};
        if (::lstat(target.c_str(), &info) != 0) {
            // A missing file is a success: target then names the file to be created, even behind a
            // dangling link.
            if (errno == ENOENT) return true;
            error = errno;
            return false;
        }
        if (!S_ISLNK(info.st_mode)) return true;
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(target.c_str(), link.data(), link.size());
        // readlink cuts a long target without reporting it, so a completely filled buffer counts
        // as too long.
        if (n < 0 || n >= static_cast<ssize_t>(link.size())) {
            error = n < 0 ? errno : ENAMETOOLONG;
            return false;
        }
        link.resize(static_cast<size_t>(n));
        // A relative link counts from the folder that holds it: "/a/b" linking to "../c" gives
        // "/a/../c".
        target = link.front() == '/' ? link : Folder(target) + "/" + link;
    }
    error = ELOOP;
    return false;
}

// A hidden name beside the target that stays within the file system's name limit.
std::string TemporaryName(const std::string& target, uint32_t number) {
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    // With the leading dot and the 14 characters of the suffix, a cut name comes to 215 bytes.
    if (name.size() > 200) name.resize(200);
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, ".%08x.part", number);
    return folder + "." + name + suffix;
}

}  // namespace

ImageError ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    // Not blocking: opening a FIFO with no writer would wait for one. The type is checked on
    // the open descriptor, so the file cannot be swapped between the check and the read.
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (fd.Get() < 0) return MakeError(ImageErrorCode::kCannotOpen, Describe(path, errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return MakeError(ImageErrorCode::kCannotOpen, Describe(path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return MakeError(ImageErrorCode::kCannotOpen, path + ": not a regular file");
    }
    // The size is fixed here, so bytes appended to the file later are not read. An empty file
    // skips the loop and succeeds with no bytes.
    bytes.resize(static_cast<size_t>(info.st_size));
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::read(fd.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return MakeError(ImageErrorCode::kCannotOpen, Describe(path, errno));
        if (n == 0) break;  // the file shrank while we read it
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    return {};
}

// Overwrites from the current position and grows the buffer only past its end: 4 bytes at position
// 8 of a 10-byte buffer make it 12. A gap left by seeking beyond the end is filled with zeros.
bool MemorySink::Write(const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (m_position + size > m_bytes.size()) m_bytes.resize(m_position + size);
    std::copy(bytes, bytes + size, m_bytes.begin() + static_cast<ptrdiff_t>(m_position));
    m_position += size;
    return true;
}

bool MemorySink::Seek(uint64_t position) {
    m_position = position;
    return true;
}

// Copies what is left at most: with 10 bytes held and position 8, asking for 4 gives 2. At or past
// the end it gives 0.
size_t MemorySink::Read(void* out, size_t size) {
    if (m_position >= m_bytes.size()) return 0;
    const size_t n = std::min<uint64_t>(size, m_bytes.size() - m_position);
    std::memcpy(out, m_bytes.data() + m_position, n);
    m_position += n;
    return n;
}

OutputFile::~OutputFile() {
    Discard();
}

// Drops whatever the write still holds and resets each member, so repeated calls do nothing more.
// Commit uses it after success as well, with m_temporary already cleared so that nothing is
// unlinked.
void OutputFile::Discard() {
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
    m_temporary.clear();
    // A held slot also stands for one count in g_writesOpen, so both are given back together and
    // only once. The slot goes after the unlink, which keeps the temporary guarded until it is
    // removed.
    if (m_slot >= 0) {
        ReleaseSlot(m_slot);
        m_slot = -1;
        RestoreHandlers();
    }
}

// Keeps the first error, since later failures tend to follow from it, and returns false so that
// callers can pass the result straight on.
bool OutputFile::Fail(ImageErrorCode code, int error) {
    if (!m_error) {
        m_error = code == ImageErrorCode::kCancelled ? MakeError(code, m_target + ": cancelled")
                                                     : MakeError(code, Describe(m_target, error));
    }
    return false;
}

ImageError OutputFile::Open(const std::string& path, const WriteControl& control) {
    m_control = control;
    int error = 0;
    if (!FollowLinks(path, m_target, error)) {
        // FollowLinks may have stopped at a link halfway, so the message goes back to the path the
        // caller gave.
        m_target = path;
        Fail(ImageErrorCode::kCannotWrite, error);
        return m_error;
    }
    struct stat existing {};
    if (::stat(m_target.c_str(), &existing) == 0) {
        if (!S_ISREG(existing.st_mode)) {
            m_error = MakeError(ImageErrorCode::kCannotWrite, m_target + ": not a regular file");
            return m_error;
        }
        // Replacing by rename would get past a file the user may not write.
        if (::access(m_target.c_str(), W_OK) != 0) {
            Fail(ImageErrorCode::kCannotWrite, errno);
            return m_error;
        }
        m_keepMode = true;
        // The mask keeps the permission bits with set-user-ID, set-group-ID and sticky, and drops
        // the file type. Commit reads the mode again and falls back on this value if that fails.
        m_mode = existing.st_mode & 07777;
    }
    std::random_device seed;
    std::string temporary;
    int fd = -1;
    // The handler is in place before the temporary exists.
    InstallHandlers();
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = TemporaryName(m_target, seed());
        // O_EXCL makes a name already taken fail with EEXIST, which is the one error worth another
        // random name. Reading is allowed too because Read works on this descriptor.
        fd = ::open(temporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        // Saved first, as the system calls in RestoreHandlers may overwrite errno.
        error = errno;
        RestoreHandlers();
        Fail(ImageErrorCode::kCannotWrite, error);
        return m_error;
    }
    m_fd = fd;
    m_temporary = temporary;
    m_slot = TakeSlot(m_temporary);
    // Without a slot Discard will not call RestoreHandlers, so the count taken above is given back
    // here.
    if (m_slot < 0) RestoreHandlers();
    return {};
}

// Writes all of size or records an error. The position moves only once the whole block is written,
// and pwrite leaves the descriptor's own offset out of it.
bool OutputFile::Write(const void* data, size_t size) {
    if (m_error || m_fd < 0) return false;
    const auto* bytes = static_cast<const uint8_t*>(data);
    size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pwrite(m_fd, bytes + done, size - done, static_cast<off_t>(m_position + done));
        if (n < 0 && errno == EINTR) continue;
        // A write that takes no bytes sets no errno, so it is reported as a full disk instead of
        // being retried forever.
        if (n <= 0) return Fail(ImageErrorCode::kCannotWrite, n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    m_position += size;
    // The furthest end reached, so seeking back to rewrite an earlier part does not lower it.
    m_size = std::max(m_size, m_position);
    return true;
}

bool OutputFile::Seek(uint64_t position) {
    if (m_error || m_fd < 0) return false;
    m_position = position;
    return true;
}

size_t OutputFile::Read(void* out, size_t size) {
    if (m_error || m_fd < 0) return 0;
    const ssize_t n = ::pread(m_fd, out, size, static_cast<off_t>(m_position));
    if (n <= 0) return 0;
    m_position += static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
}

// Without a callback the write goes on. A refusal is recorded as an error, which makes later Write
// calls fail and Commit discard the temporary.
bool OutputFile::Proceed(double done) {
    if (m_error) return false;
    if (m_control.proceed && !m_control.proceed(std::clamp(done, 0.0, 1.0))) {
        return Fail(ImageErrorCode::kCancelled, 0);
    }
    return true;
}

// The order matters: data and mode go to the temporary, which is synced and closed, and only then
// does the rename replace the target in one step. A failure before that leaves the old file in
// place.
ImageError OutputFile::Commit() {
    if (m_fd < 0 && !m_error) m_error = MakeError(ImageErrorCode::kInternal, "no file open");
    // The last chance to stop: everything is written, nothing replaced yet.
    Proceed(1.0);
    if (m_error) {
        Discard();
        return m_error;
    }
    if (::fsync(m_fd) != 0 && errno != EINVAL) Fail(ImageErrorCode::kCannotWrite, errno);
    // Owner and group as before where we may set them; the permission bits in any case.
    if (!m_error && m_keepMode) {
        struct stat existing {};
        if (::stat(m_target.c_str(), &existing) == 0) {
            // The owner is set before the mode because changing it can clear the set-user-ID and
            // set-group-ID bits.
            if (::fchown(m_fd, existing.st_uid, existing.st_gid) != 0) {
                (void)!::fchown(m_fd, static_cast<uid_t>(-1), existing.st_gid);
            }
            m_mode = existing.st_mode & 07777;
        }
        if (::fchmod(m_fd, static_cast<mode_t>(m_mode)) != 0) {
            Fail(ImageErrorCode::kCannotWrite, errno);
        }
    }
    const int fd = m_fd;
    // Cleared before the close, so that Discard cannot close the same number again if close
    // reports an error.
    m_fd = -1;
    if (::close(fd) != 0 && !m_error) Fail(ImageErrorCode::kCannotWrite, errno);
    if (!m_error && ::rename(m_temporary.c_str(), m_target.c_str()) != 0) {
        Fail(ImageErrorCode::kCannotWrite, errno);
    }
    if (m_error) {
        Discard();
        return m_error;
    }
    m_temporary.clear();
    Discard();
    // The new name is durable only once the folder is.
    const int folder = ::open(Folder(m_target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced, so a folder that cannot be opened does not turn the result
    // into an error.
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
}

// Works in chunks so that the caller can cancel in between: 10 MiB reports 0, 0.4 and 0.8, then
// 1.0 from Commit. Empty input skips the loop, and its division, and commits an empty file.
ImageError WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes,
                          const WriteControl& control) {
    OutputFile file;
    if (ImageError e = file.Open(path, control)) return e;
    constexpr size_t kChunk = size_t{4} << 20;
    for (size_t done = 0; done < bytes.size();) {
        if (!file.Proceed(static_cast<double>(done) / static_cast<double>(bytes.size()))) break;
        const size_t n = std::min(kChunk, bytes.size() - done);
        if (!file.Write(bytes.data() + done, n)) break;
        done += n;
    }
    // Also reached after a break: the recorded error makes Commit discard the temporary and return
    // that error.
    return file.Commit();
}

ImageError EncodeToFile(const std::string& path, const WriteControl& control, const char* format,
                        const SinkEncoder& encode) {
    try {
        OutputFile file;
        if (ImageError e = file.Open(path, control)) return e;
        if (ImageError e = encode(file, [&file](double done) { return file.Proceed(done); })) {
            // The encoder sees only a false from the sink, so the file's own error, such as a
            // cancellation, takes precedence. Returning without Commit lets the destructor remove
            // the temporary.
            return file.Error() ? file.Error() : e;
        }
        return file.Commit();
    } catch (const std::bad_alloc&) {
        return FormatError(ImageErrorCode::kNoMemory, format, "out of memory");
    } catch (...) {
        return FormatError(ImageErrorCode::kInternal, format, "unexpected failure");
    }
}

}  // namespace imageio::detail
