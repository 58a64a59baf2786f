/*
 * Keeps one settings value for the whole program and builds the two presets that can fill it. The
 * value starts as the tarvisso() preset, made on first use; current() returns a reference to the
 * stored value itself, so a later setCurrent() shows through references already taken.
 */
#include "IIProgramSettings.h"

namespace {

IIProgramSettings& installed() {
    static IIProgramSettings settings = IIProgramSettings::tarvisso();
    return settings;
}

}  // namespace

IIProgramSettings IIProgramSettings::tarvisso() {
    IIProgramSettings settings;
    settings.waitTextColor = QColor::fromRgbF(2.0 / 3.0, 2.0 / 3.0, 2.0 / 3.0);
    settings.guidePage = QUrl(QStringLiteral("qrc:/tarvisso/guide/index.html"));
    return settings;
}

IIProgramSettings IIProgramSettings::peltrane() {
    IIProgramSettings settings;
    settings.waitTextColor = Qt::white;
    settings.guidePage = QUrl(QStringLiteral("qrc:/peltrane/guide/index.html"));
    settings.gradientAllowsVibrancy = true;
    settings.imageClipMosaicCalls = true;
    return settings;
}

const IIProgramSettings& IIProgramSettings::current() {
    return installed();
}

void IIProgramSettings::setCurrent(const IIProgramSettings& settings) {
    installed() = settings;
}
