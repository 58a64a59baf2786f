#include "FileIO.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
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
    std::filesystem::path p = std::filesystem::path(path).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();
    // Never a whole tree by mistake: no root, no dot paths.
    if (p.empty() || p == p.root_path() || p.filename() == "." || p.filename() == "..")
        return false;
    std::filesystem::remove_all(p, ec);
    return !ec;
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
