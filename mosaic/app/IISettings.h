// Where the open panels of the first two steps start: the folder of the last chosen background
// and of the last chosen tiles, each the user's Pictures folder until one is chosen.
#pragma once

#include <QString>

namespace peltrane {

class IISettings {
  public:
    IISettings() = delete;

    static constexpr const char* kBackgroundDirKey = "backgroundDir";
    static constexpr const char* kTilesDirKey = "tilesDir";

    // The user's Pictures folder (the home folder when the desktop names none).
    static QString pictureDirectory();
    // A missing key gives the Pictures folder afresh and is not written.
    static QString backgroundDir();
    static void setBackgroundDir(const QString& path);
    static QString tilesDir();
    static void setTilesDir(const QString& path);
};

}  // namespace peltrane
