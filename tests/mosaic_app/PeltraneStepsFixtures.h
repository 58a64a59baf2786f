// Small pictures and folders the step-page tests make for themselves.
#pragma once

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>

namespace peltrane_test {

// Uses Peltrane's strings table (once per process).
void usePeltraneStrings();

// A picture with a distinct colour in every pixel (red = x, green = y), and the given alpha.
QImage gradientPicture(int width, int height, int alpha = 255);

// Writes `image` as PNG (optionally with different horizontal and vertical resolutions);
// returns the path.
QString writePng(const QString& path, const QImage& image, int dpiX = 72, int dpiY = 72);

// A PNG whose header claims width x height pixels and carries no real data.
QString writeClaimingPng(const QString& path, quint32 width, quint32 height);

// A file of `bytes` zero bytes (sparse): no picture, however large.
QString writeJunk(const QString& path, qint64 bytes);

}  // namespace peltrane_test
