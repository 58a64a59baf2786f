/*
 * Gives the whole application one fixed dark look: it installs the Fusion style, fills a palette
 * with greys and a blue accent, and applies that palette to the application.
 */
#include "APTheme.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

void APApplyTheme(QApplication& app) {
    // QApplication takes ownership of the style object, so nothing here deletes it.
    app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QPalette p;
    const QColor window(44, 44, 44);
    const QColor base(30, 30, 30);
    const QColor text(224, 224, 224);
    const QColor muted(128, 128, 128);
    const QColor accent(59, 130, 214);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, QColor(38, 38, 38));
    p.setColor(QPalette::ToolTipBase, QColor(60, 60, 60));
    p.setColor(QPalette::ToolTipText, text);
    p.setColor(QPalette::PlaceholderText, muted);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(56, 56, 56));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::BrightText, Qt::white);
    p.setColor(QPalette::Light, QColor(72, 72, 72));
    p.setColor(QPalette::Midlight, QColor(62, 62, 62));
    p.setColor(QPalette::Mid, QColor(40, 40, 40));
    p.setColor(QPalette::Dark, QColor(24, 24, 24));
    p.setColor(QPalette::Shadow, QColor(0, 0, 0));
    p.setColor(QPalette::Highlight, accent);
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::Link, QColor(110, 168, 240));
    p.setColor(QPalette::LinkVisited, QColor(150, 140, 230));
    // setColor without a group writes the active, inactive and disabled colours together. These
    // disabled entries must therefore come after the general ones above, or they would be
    // overwritten.
    for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, role, muted);
    p.setColor(QPalette::Disabled, QPalette::Highlight, QColor(70, 70, 70));
    app.setPalette(p);
}
