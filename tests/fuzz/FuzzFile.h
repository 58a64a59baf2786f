// The fuzzers' input as a file the engine's loaders can open by path: one anonymous memory
// file for the whole run, reachable as /proc/self/fd/<n>.
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace fuzz {

class InputFile {
  public:
    InputFile() {
        m_fd = ::memfd_create("fuzz-input", MFD_CLOEXEC);
        if (m_fd < 0) std::abort();
    }
    // Replaces the content; the loaders open the file afresh, from its start.
    void Set(const uint8_t* data, size_t size) {
        if (::ftruncate(m_fd, 0) != 0) std::abort();
        size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(m_fd, data + done, size - done, static_cast<off_t>(done));
            if (n <= 0) std::abort();
            done += static_cast<size_t>(n);
        }
    }
    // The engine's temporary files are named folder + "/" + number.
    static const char* Folder() { return "/proc/self/fd"; }
    int64_t Number() const { return m_fd; }
    std::string Path() const { return std::string(Folder()) + "/" + std::to_string(m_fd); }

  private:
    int m_fd = -1;
};

inline InputFile& Input(const uint8_t* data, size_t size) {
    static InputFile file;
    file.Set(data, size);
    return file;
}

}  // namespace fuzz
