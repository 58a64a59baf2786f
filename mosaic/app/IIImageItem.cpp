/*
 * Derives an item's title from its path: "a.b.png" gives "a.b", while ".png" stays whole.
 */
#include "IIImageItem.h"

#include <QFileInfo>

namespace peltrane {

QString IIImageItem::imageTitle() const {
    const QString name = QFileInfo(m_imagePath).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 ? name.left(dot) : name;
}

}  // namespace peltrane
