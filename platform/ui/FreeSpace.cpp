#include "FreeSpace.h"

#include <sys/statvfs.h>

#include <QFileInfo>
#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_hasStub{false};
std::atomic<uint64_t> g_stub{0};
}  // namespace

QString FreeSpace::applicationSupportFolder() {
    // The same rule as the engine's own, so the figure is of the file system it writes to.
    QString base = qEnvironmentVariable("XDG_DATA_HOME");
    if (!base.startsWith(QLatin1Char('/'))) {
        const QString home = qEnvironmentVariable("HOME");
        if (!home.startsWith(QLatin1Char('/'))) return {};
        base = home + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/Tarvisso");
}

QString FreeSpace::temporaryFolder() {
    const QString support = applicationSupportFolder();
    return support.isEmpty() ? QString() : support + QStringLiteral("/ZQV_Tmp");
}

std::optional<uint64_t> FreeSpace::bytesAvailable(const QString& path) {
    if (path.isEmpty()) return std::nullopt;
    // The folder may not exist before the first stitch: ask the nearest parent that does.
    QString probe = QFileInfo(path).absoluteFilePath();
    while (!QFileInfo::exists(probe)) {
        const QString parent = QFileInfo(probe).absolutePath();
        if (parent == probe) return std::nullopt;
        probe = parent;
    }
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(probe).constData(), &info) != 0) return std::nullopt;
    return static_cast<uint64_t>(info.f_bavail) * static_cast<uint64_t>(info.f_frsize);
}

std::optional<uint64_t> FreeSpace::bytesAvailableForTemporaryFiles() {
    if (g_hasStub.load()) return g_stub.load();
    return bytesAvailable(temporaryFolder());
}

void FreeSpace::setStub(std::optional<uint64_t> bytes) {
    g_stub.store(bytes.value_or(0));
    g_hasStub.store(bytes.has_value());
}

}  // namespace platform
