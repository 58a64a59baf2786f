// One seam between two neighbouring photos as the manual seam tool keeps it: the seam's
// polyline, its direction and the user's control points on it.
#pragma once

#include <QPoint>
#include <QString>
#include <QStringList>

#include "StitchEngine.h"

class APBlendPolyLine {
  public:
    APBlendPolyLine() = default;  // initState: no polyline, no active point
    ~APBlendPolyLine();
    APBlendPolyLine(const APBlendPolyLine&) = delete;
    APBlendPolyLine& operator=(const APBlendPolyLine&) = delete;

    // The polyline is a malloc'd block the record frees when it goes. setPts takes a new one
    // and frees the one it held, unless it is the same block.
    tagPOINT* pts() const { return m_pts; }
    void setPts(tagPOINT* pts);
    int nPts() const { return m_nPts; }
    void setNPts(int n) { m_nPts = n; }
    // True when the two photos lie one above the other, so the seam runs across.
    bool bVert() const { return m_bVert; }
    void setBVert(bool vertical) { m_bVert = vertical; }
    // The user's control points, each written as "{x, y}".
    QStringList& pointsArray() { return m_pointsArray; }
    const QStringList& pointsArray() const { return m_pointsArray; }
    void setPointsArray(QStringList points) { m_pointsArray = std::move(points); }
    int nActivePoints() const { return m_nActivePoints; }
    void setNActivePoints(int index) { m_nActivePoints = index; }

    // The text form of a control point, and back; a text that is no point gives (0, 0).
    static QString stringFromPoint(QPointF point);
    static QPointF pointFromString(const QString& text);

  private:
    tagPOINT* m_pts = nullptr;
    int m_nPts = 0;
    bool m_bVert = false;
    QStringList m_pointsArray;
    int m_nActivePoints = -1;
};
