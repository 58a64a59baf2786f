/*
 * Reads and writes two start folders in the standard user defaults, one key each. Nothing is
 * cached here, so every read asks the defaults again.
 */
#include "IISettings.h"

#include <QDir>
#include <QStandardPaths>

#include "UserDefaults.h"

namespace peltrane {

QString IISettings::pictureDirectory() {
    // The list is in order of priority, so its first entry is taken.
    const QStringList found = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    return found.isEmpty() ? QDir::homePath() : found.front();
}

QString IISettings::backgroundDir() {
    // The fallback is worked out on every call, even when the key has a value. The stored path is
    // returned without a check that the folder still exists.
    return platform::UserDefaults::standard().stringValue(QLatin1String(kBackgroundDirKey),
                                                          pictureDirectory());
}

void IISettings::setBackgroundDir(const QString& path) {
    platform::UserDefaults::standard().setString(QLatin1String(kBackgroundDirKey), path);
}

QString IISettings::tilesDir() {
    return platform::UserDefaults::standard().stringValue(QLatin1String(kTilesDirKey),
                                                          pictureDirectory());
}

void IISettings::setTilesDir(const QString& path) {
    platform::UserDefaults::standard().setString(QLatin1String(kTilesDirKey), path);
}

}  // namespace peltrane
