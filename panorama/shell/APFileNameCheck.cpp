/*
 * Judges a save path in stages and returns the first verdict that applies: the name itself, then
 * the length of the whole path, then that of each component. A second call turns the verdict into
 * the key of the user's message.
 */
#include "APFileNameCheck.h"

#include <unistd.h>

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <climits>

bool APFileNameCheck::isValidName(const QByteArray& utf8Name) {
    if (utf8Name.isEmpty() || utf8Name.front() == '.') return false;
    if (std::all_of(utf8Name.begin(), utf8Name.end(), [](char c) { return c == ' '; }))
        return false;
    static constexpr char kRefused[] = "\t\"*/:<>?\\|";
    return std::none_of(utf8Name.begin(), utf8Name.end(), [](char c) {
        // The search length leaves out the literal's own terminating zero; a zero byte in the name
        // is caught by the separate test. Bytes of multi-byte UTF-8 characters are 0x80 or above
        // and so cannot match these ASCII characters.
        return c == '\0' || std::char_traits<char>::find(kRefused, sizeof kRefused - 1, c);
    });
}

qsizetype APFileNameCheck::nameLimit(const QString& directory) {
    const long limit = ::pathconf(QFile::encodeName(directory).constData(), _PC_NAME_MAX);
    // pathconf gives -1 for a directory it cannot look up as well as for one without a limit; both
    // fall back to NAME_MAX.
    return limit > 0 ? std::min<qsizetype>(limit, NAME_MAX) : NAME_MAX;
}

APFileNameCheck::Verdict APFileNameCheck::check(const QString& path) {
    // Without a slash lastIndexOf gives -1, and mid(0) takes the whole text as the name.
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const QString name = path.mid(slash + 1);
    if (name.isEmpty()) return Verdict::EmptyName;
    if (!isValidName(name.toUtf8())) return Verdict::InvalidName;
    // Lengths count in encoded bytes, not characters: a name of 100 three-byte characters is 300
    // bytes, over a limit of 255.
    const QByteArray bytes = QFile::encodeName(path);
    // PATH_MAX counts the terminating zero.
    if (bytes.size() >= PATH_MAX) return Verdict::TooLong;
    const qsizetype limit = nameLimit(QFileInfo(path).absolutePath());
    for (const QByteArray& component : bytes.split('/')) {
        if (component.size() > limit) return Verdict::TooLong;
    }
    return Verdict::Ok;
}

const char* APFileNameCheck::messageKey(Verdict verdict) {
    switch (verdict) {
        case Verdict::Ok:
            return "";
        case Verdict::EmptyName:
            return "IDS_ENTER_NAME";
        case Verdict::InvalidName:
            return "IDS_INVALID_FILENAME";
        case Verdict::TooLong:
            return "IDS_SAVEFILETOOLONG";
    }
    return "";
}
