#pragma once

#include <QByteArray>

// The program's own LZW codec ("Compresion") of the data container: codes
// written least significant bit first, widths 9 to 12, escape 256 followed by
// a control code (1 widen, 2 reset, 3 end), dictionary codes from 257.
namespace Lzw {

constexpr int PieceSize = 256000;      // input bytes per encoded piece
constexpr int MaxEncoded = 512000;     // bound of one piece's encoding

QByteArray encode(const char *data, qsizetype size);
inline QByteArray encode(const QByteArray &data) { return encode(data.constData(), data.size()); }

// Appends the decoded bytes to out. False on a malformed stream (a code out of range, no end
// mark, more than maxOutput bytes). Room for maxOutput bytes is taken once, up front.
bool decode(const char *data, qsizetype size, QByteArray &out, qsizetype maxOutput = PieceSize);

} // namespace Lzw
