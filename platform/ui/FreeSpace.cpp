#include "FreeSpace.h"

#include <sys/statvfs.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <atomic>

namespace platform {

namespace {
std::atomic<bool> g_hasStub{false};
std::atomic<uint64_t> g_stub{0};
}  // namespace

QString FreeSpace::applicationSupportFolder() {
    // GenericDataLocation is $XDG_DATA_HOME, else ~/.local/share.
    const QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    QString program = QCoreApplication::applicationName();
    if (program.isEmpty()) program = QStringLiteral("tarvisso");
    return QDir(base).filePath(program);
}

QString FreeSpace::temporaryFolder() {
    return QDir(applicationSupportFolder()).filePath(QStringLiteral("ZQV_Tmp"));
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
