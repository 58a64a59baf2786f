#include "FileIO.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <system_error>

namespace stitch {

class CEngineFile {
  public:
    explicit CEngineFile(int fd) : m_fd(fd) {}
    ~CEngineFile() { ::close(m_fd); }
    int Fd() const { return m_fd; }

  private:
    int m_fd;
};

void EngineFileCloser::operator()(CEngineFile* f) const {
    delete f;
}

namespace {
FileRef Wrap(int fd) {
    return fd < 0 ? FileRef() : FileRef(new CEngineFile(fd));
}

constexpr const char* kLockName = "/.owner";
constexpr const char* kStagedLockName = "/.owner-new";

// The folder locks this process holds, by normalised folder path.
struct HeldLocks {
    std::mutex mutex;
    std::map<std::string, int> fds;
};

HeldLocks& Locks() {
    static HeldLocks locks;
    return locks;
}

std::filesystem::path Normalised(const char* path) {
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    return p;
}

// Lets go of the locks of the folder and of every folder inside it.
void ReleaseLocksUnder(const std::filesystem::path& folder) {
    const std::string key = folder.string();
    HeldLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    for (auto it = locks.fds.lower_bound(key); it != locks.fds.end();) {
        const std::string& held = it->first;
        if (held.compare(0, key.size(), key) != 0) break;
        if (held.size() != key.size() && held[key.size()] != '/') {
            ++it;
            continue;
        }
        ::close(it->second);
        it = locks.fds.erase(it);
    }
}
}  // namespace

FileRef OpenFile(const char* path, int mode) {
    if (!path) return {};
    return Wrap(::open(path, (mode == 1 ? O_RDONLY : O_WRONLY) | O_CLOEXEC));
}

FileRef CreateFileForWrite(const char* path) {
    if (!path) return {};
    return Wrap(::open(path, O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
}

void CloseFile(FileRef& file) {
    file.reset();
}

int64_t ReadFile(CEngineFile* file, void* buffer, uint64_t n) {
    if (!file) return -1;
    auto* out = static_cast<uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < n) {
        const ssize_t r = ::read(file->Fd(), out + done, n - done);
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) break;
        done += static_cast<uint64_t>(r);
    }
    if (done == 0 && n > 0) return -1;
    return static_cast<int64_t>(done);
}

int64_t WriteFile(CEngineFile* file, const void* buffer, uint64_t n) {
    if (!file) return 0;
    const auto* in = static_cast<const uint8_t*>(buffer);
    uint64_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(file->Fd(), in + done, n - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<uint64_t>(w);
    }
    return static_cast<int64_t>(done);
}

int64_t SeekFile(CEngineFile* file, int64_t offset, int origin) {
    if (!file) return -1;
    off_t pos;
    switch (origin) {
        case 0:
            pos = ::lseek(file->Fd(), offset, SEEK_SET);
            break;
        case 1:
            pos = ::lseek(file->Fd(), offset, SEEK_CUR);
            break;
        case 2:
            pos = ::lseek(file->Fd(), 0, SEEK_END);
            break;
        default:
            return -1;
    }
    return pos < 0 ? -1 : static_cast<int64_t>(pos);
}

bool DeletePath(const char* path) {
    if (!path || !*path) return false;
    std::error_code ec;
    const std::filesystem::path p = Normalised(path);
    // Never a whole tree by mistake: no root, no dot paths.
    if (p.empty() || p == p.root_path() || p.filename() == "." || p.filename() == "..")
        return false;
    std::filesystem::remove_all(p, ec);
    // Only once the files are gone: until then the folder is visibly in use.
    ReleaseLocksUnder(p);
    return !ec;
}

bool HoldFolderLock(const char* folder) {
    if (!folder || !*folder) return false;
    const std::string staged = std::string(folder) + kStagedLockName;
    const std::string final = std::string(folder) + kLockName;
    const int fd = ::open(staged.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    // Locked before it takes its name, so no other process ever finds the lock file free
    // while its owner lives.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::rename(staged.c_str(), final.c_str()) != 0) {
        ::close(fd);
        ::unlink(staged.c_str());
        return false;
    }
    HeldLocks& locks = Locks();
    std::lock_guard<std::mutex> guard(locks.mutex);
    const auto [it, added] = locks.fds.try_emplace(Normalised(folder).string(), fd);
    if (!added) {
        ::close(it->second);
        it->second = fd;
    }
    return true;
}

bool DeleteAbandonedFolder(const char* folder) {
    if (!folder || !*folder) return false;
    const std::string lockPath = std::string(folder) + kLockName;
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    // No lock file: not a folder whose owner can be told, so it stays.
    if (fd < 0) return false;
    bool removed = false;
    struct stat held, named;
    // The lock must still be the folder's own: a folder removed and made again under the
    // same name in the meantime belongs to someone else.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0 &&
        ::lstat(lockPath.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
        held.st_ino == named.st_ino) {
        std::error_code ec;
        std::filesystem::remove_all(Normalised(folder), ec);
        removed = !ec;
    }
    ::close(fd);
    return removed;
}

bool StringsEqual(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

bool ReadExact(CEngineFile* file, void* buffer, uint64_t n) {
    return n == 0 || ReadFile(file, buffer, n) == static_cast<int64_t>(n);
}

bool WriteExact(CEngineFile* file, const void* buffer, uint64_t n) {
    return WriteFile(file, buffer, n) == static_cast<int64_t>(n);
}

}  // namespace stitch
