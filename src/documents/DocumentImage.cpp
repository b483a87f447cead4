/*
 * Converts picture files to the JPEG bytes kept in a record and turns such bytes back into an
 * image. storedBytes decodes the file first and then keeps it or passes it to fromImage.
 */
#include "documents/DocumentImage.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QPainter>

namespace DocumentImage {

bool isJpeg(const QByteArray &bytes)
{
    return bytes.size() > 3 && uchar(bytes.at(0)) == 0xFF && uchar(bytes.at(1)) == 0xD8 && uchar(bytes.at(2)) == 0xFF;
}

QByteArray fromImage(const QImage &image)
{
    // Drawn on an opaque bitmap of its own size first: JPEG has no transparency.
    QImage bitmap(image.size(), QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    {
        // The painter's scope ends before the save, so drawing is finished by then.
        QPainter p(&bitmap);
        p.drawImage(0, 0, image);
    }
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    bitmap.save(&buffer, "JPEG", Quality);
    return out;
}

QByteArray storedBytes(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return {};
    }
    const QByteArray bytes = file.readAll();
    QImage image;
    // Even a JPEG is decoded once, so that a damaged file is refused instead of stored.
    if (!image.loadFromData(bytes) || image.isNull()) {
        if (error)
            *error = QStringLiteral("Unknown or damaged picture format");
        return {};
    }
    return isJpeg(bytes) ? bytes : fromImage(image);
}

QImage decode(const QByteArray &stored)
{
    QImage image;
    // JPEG is tried first; if that fails, the format is detected from the bytes. Empty or
    // unreadable bytes give a null image.
    if (!stored.isEmpty())
        image.loadFromData(stored, "JPEG") || image.loadFromData(stored);
    return image;
}

QString fileFilter()
{
    QStringList patterns;
    for (const QByteArray &f : QImageReader::supportedImageFormats())
        patterns << QStringLiteral("*.") + QString::fromLatin1(f);
    return QStringLiteral("Images (%1);;All files (*)").arg(patterns.join(QLatin1Char(' ')));
}

} // namespace DocumentImage
