#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

// Pictures of records are kept as JPEG: a JPEG file byte for byte, any other
// picture redrawn at its own size and stored at quality 25.
namespace DocumentImage {
constexpr int Quality = 25;
bool isJpeg(const QByteArray &bytes);
// The bytes to store for a picture file; empty with error set when it cannot be read.
QByteArray storedBytes(const QString &path, QString *error = nullptr);
QByteArray fromImage(const QImage &image);
QImage decode(const QByteArray &stored);
QString fileFilter();     // every picture format that can be read
}
