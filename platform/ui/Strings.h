// Localised texts by "IDS_" key. Each program's table is a UTF-8 text file of lines
// `IDS_KEY = text` (blank lines and lines starting with # are skipped; \n, \t and \\ are escapes
// in the text) under resources/<program>/, compiled into the program as a Qt resource with
// platform_ui_add_strings() (platform/ui/PlatformUi.cmake). A missing key gives the empty string.
#pragma once

#include <QHash>
#include <QString>

namespace platform {

class Strings {
  public:
    // Chooses the program's table at start-up: the shared table (":/strings/shared.txt"), when
    // the program has one, overlaid by ":/strings/<program>.txt". False when the program's own
    // table is missing.
    static bool useProgram(const QString& program);
    // Loads a table file over the current one (tests, tools). False when it cannot be read.
    static bool loadFile(const QString& path);
    // Parses a table's text; later lines win over earlier ones.
    static QHash<QString, QString> parse(const QString& text);
    // Replaces the whole table.
    static void setTable(QHash<QString, QString> table);
    static void clear();

    static QString get(const QString& key);
    static QString get(const char* key) { return get(QString::fromLatin1(key)); }
    static bool contains(const QString& key);
    static qsizetype count();
};

// The localised text of a key: tr("IDS_OK") reads IDS("IDS_OK").
inline QString IDS(const char* key) {
    return Strings::get(key);
}

}  // namespace platform
