/*
 * Holds one table of texts for the whole process and fills it from lines of the form key = text.
 * Files are read by readInto(), which parses them and inserts the pairs over those already
 * present, so the file loaded last wins for a key that both have.
 */
#include "Strings.h"

#include <QFile>

namespace platform {

namespace {

QHash<QString, QString>& table() {
    static QHash<QString, QString> instance;
    return instance;
}

QString unescape(QStringView text) {
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash at the very end has nothing to escape and is kept as it is.
        if (c != QLatin1Char('\\') || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == QLatin1Char('n')) {
            out += QLatin1Char('\n');
        } else if (next == QLatin1Char('t')) {
            out += QLatin1Char('\t');
        } else {
            out += next;  // \\ and any other escaped character stand for themselves
        }
    }
    return out;
}

bool readInto(const QString& path, QHash<QString, QString>& into) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    const QHash<QString, QString> parsed = Strings::parse(QString::fromUtf8(file.readAll()));
    for (auto it = parsed.begin(); it != parsed.end(); ++it) into.insert(it.key(), it.value());
    return true;
}

}  // namespace

QHash<QString, QString> Strings::parse(const QString& text) {
    QHash<QString, QString> result;
    const auto lines = QStringView(text).split(QLatin1Char('\n'));
    for (QStringView line : lines) {
        const QStringView trimmed = line.trimmed();
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
        const qsizetype eq = trimmed.indexOf(QLatin1Char('='));
        // Skips lines without an equals sign (-1) or without a key before it (0). Only the first
        // sign splits, so "A = b=c" gives the text "b=c".
        if (eq <= 0) continue;
        const QString key = trimmed.left(eq).trimmed().toString();
        if (key.isEmpty()) continue;
        // Trimming comes before unescaping, so plain spaces at the ends are lost while an escaped
        // \n or \t there survives.
        result.insert(key, unescape(trimmed.mid(eq + 1).trimmed()));
    }
    return result;
}

bool Strings::useProgram(const QString& program) {
    // Filled aside and then moved in, so no text of the previous table remains, even when the
    // program's own file is missing.
    QHash<QString, QString> fresh;
    readInto(QStringLiteral(":/strings/shared.txt"), fresh);
    const bool ok = readInto(QStringLiteral(":/strings/%1.txt").arg(program), fresh);
    table() = std::move(fresh);
    return ok;
}

bool Strings::loadFile(const QString& path) {
    return readInto(path, table());
}

void Strings::setTable(QHash<QString, QString> strings) {
    table() = std::move(strings);
}

void Strings::clear() {
    table().clear();
}

QString Strings::get(const QString& key) {
    return table().value(key);
}

bool Strings::contains(const QString& key) {
    return table().contains(key);
}

qsizetype Strings::count() {
    return table().size();
}

}  // namespace platform
