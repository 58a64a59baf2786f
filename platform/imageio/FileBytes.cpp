// Whole files in and out, with every failure of the system calls reported.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <random>

#include "Internal.h"

namespace imageio::detail {
namespace {

class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int Get() const { return m_fd; }
    // Closes now so that a failure of the last write shows.
    bool Close() {
        if (m_fd < 0) return true;
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

  private:
    int m_fd;
};

std::string Describe(const std::string& path, int error) {
    return path + ": " + std::strerror(error);
}

}  // namespace

ImageError ReadFileBytes(const std::string& path, std::vector<uint8_t>& bytes) {
    bytes.clear();
    FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) return MakeError(ImageErrorCode::kCannotOpen, Describe(path, errno));
    struct stat info {};
    if (::fstat(fd.Get(), &info) != 0) {
        return MakeError(ImageErrorCode::kCannotOpen, Describe(path, errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return MakeError(ImageErrorCode::kCannotOpen, path + ": not a regular file");
    }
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

// The picture goes to a new file beside the target first and replaces the target only once
// it is complete, so a full disk never costs the user the file that was there before.
ImageError WriteFileBytes(const std::string& path, std::span<const uint8_t> bytes) {
    std::random_device seed;
    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
        temporary = path + ".part-" + std::to_string(seed());
        fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return MakeError(ImageErrorCode::kCannotWrite, Describe(path, errno));
    FileDescriptor file(fd);
    auto fail = [&](int error) {
        file.Close();
        ::unlink(temporary.c_str());
        return MakeError(ImageErrorCode::kCannotWrite, Describe(path, error));
    };
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(file.Get(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail(n < 0 ? errno : ENOSPC);
        done += static_cast<size_t>(n);
    }
    if (::fsync(file.Get()) != 0 && errno != EINVAL) return fail(errno);
    if (!file.Close()) return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return MakeError(ImageErrorCode::kCannotWrite, Describe(path, error));
    }
    return {};
}

}  // namespace imageio::detail
