/*
 * Owns one seam's malloc'd polyline and converts the user's control points between QPointF and
 * their "{x, y}" text.
 */
#include "APBlendPolyLine.h"

#include <QRegularExpression>
#include <cstdlib>

APBlendPolyLine::~APBlendPolyLine() {
    std::free(m_pts);
}

void APBlendPolyLine::setPts(tagPOINT* pts) {
    // Keeping the old block would leak it: nothing else owns it once handed over.
    if (pts != m_pts) std::free(m_pts);
    m_pts = pts;
}

QString APBlendPolyLine::stringFromPoint(QPointF point) {
    return QStringLiteral("{%1, %2}").arg(point.x()).arg(point.y());
}

QPointF APBlendPolyLine::pointFromString(const QString& text) {
    static const QRegularExpression kPoint(
        QStringLiteral("^\\s*\\{\\s*([-+0-9.eE]+)\\s*,\\s*([-+0-9.eE]+)\\s*\\}\\s*$"));
    const QRegularExpressionMatch m = kPoint.match(text);
    if (!m.hasMatch()) return QPointF(0, 0);
    bool okX = false, okY = false;
    const double x = m.captured(1).toDouble(&okX);
    const double y = m.captured(2).toDouble(&okY);
    return okX && okY ? QPointF(x, y) : QPointF(0, 0);
}
