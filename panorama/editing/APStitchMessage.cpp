/*
 * Fills the marks in one left-to-right pass, so a "%@" inside an inserted argument is not expanded
 * again.
 */
#include "APStitchMessage.h"

QString APStitchMessage::text(const QString& format) const {
    QString out;
    out.reserve(format.size());
    qsizetype next = 0;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'%' && i + 1 < format.size()) {
            const QChar d = format[i + 1];
            if (d == u'@') {
                if (next < arguments.size()) out += arguments[next++];
                ++i;
                continue;
            }
            if (d == u'%') {
                out += u'%';
                ++i;
                continue;
            }
        }
        // A lone "%", at the end or before another character, is copied unchanged.
        out += c;
    }
    return out;
}
