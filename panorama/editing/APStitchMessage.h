// A failure the bridge reports: the key of its localised text and the words that fill the
// text's "%@" marks, in order. The editing core has no strings table; the window that shows
// the message looks the key up and fills it with text().
#pragma once

#include <QString>
#include <QStringList>

struct APStitchMessage {
    QString key;  // "IDS_..."; empty for none
    QStringList arguments;

    bool empty() const { return key.isEmpty(); }
    void clear() {
        key.clear();
        arguments.clear();
    }
    // The localised format with each "%@" replaced by the next argument; "%%" is a percent
    // sign. A mark without an argument left is dropped.
    QString text(const QString& format) const;
};
