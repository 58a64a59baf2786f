// The checks a chosen save path passes before anything is written: a name the desktop's file
// managers and other systems take, and lengths the Linux file system takes (each component at
// most the directory's name limit in bytes, the whole path below PATH_MAX bytes).
#pragma once

#include <QByteArray>
#include <QString>

class APFileNameCheck {
  public:
    enum class Verdict { Ok, EmptyName, InvalidName, TooLong };

    // Empty, beginning with ".", only spaces, or holding a tab, '"', '*', '/', ':', '<', '>',
    // '?', '\\' or '|' is refused; bytes of multi-byte UTF-8 characters pass.
    static bool isValidName(const QByteArray& utf8Name);
    // The file name (last component) of the absolute path, then the lengths, in that order.
    static Verdict check(const QString& path);
    // The key of the text that tells the user; empty for Ok.
    static const char* messageKey(Verdict verdict);
    // The longest name in bytes a file in `directory` may have (NAME_MAX when it cannot tell).
    static qsizetype nameLimit(const QString& directory);
};
