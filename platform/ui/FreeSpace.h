// Free space of the file system that holds the engine's temporary files.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>

namespace platform {

class FreeSpace {
  public:
    // The data folder the stitching engine uses, resolved as the engine does:
    // $XDG_DATA_HOME/Tarvisso when XDG_DATA_HOME is an absolute path, else
    // ~/.local/share/Tarvisso. Empty when neither can be resolved.
    static QString applicationSupportFolder();
    // Where the engine keeps its temporary files: <applicationSupportFolder>/ZQV_Tmp (empty
    // when the data folder cannot be resolved).
    static QString temporaryFolder();

    // Bytes available to the user on the file system of `path`, or of its nearest existing
    // parent when it does not exist yet; nullopt when nothing can be asked.
    static std::optional<uint64_t> bytesAvailable(const QString& path);
    // The figure for the temporary folder; the stub's when one is set.
    static std::optional<uint64_t> bytesAvailableForTemporaryFiles();

    // Tests: a fixed figure for bytesAvailableForTemporaryFiles(); nullopt removes it.
    static void setStub(std::optional<uint64_t> bytes);

    // Sets a stub for its lifetime.
    class ScopedStub {
      public:
        explicit ScopedStub(uint64_t bytes) { setStub(bytes); }
        ~ScopedStub() { setStub(std::nullopt); }
        ScopedStub(const ScopedStub&) = delete;
        ScopedStub& operator=(const ScopedStub&) = delete;
    };
};

}  // namespace platform
