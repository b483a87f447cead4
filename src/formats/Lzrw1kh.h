#pragma once

#include <QByteArray>

// LZRW1/KH, the method of the legacy "ECS" archive sections (read only).
// A block whose first byte is 0x80 holds the rest stored; otherwise 0x40
// and a stream of 16-bit command words, literals, copies and runs.
namespace Lzrw1kh {

constexpr uchar FlagCopied = 0x80;
constexpr uchar FlagCompress = 0x40;
constexpr int MaxBlock = 32768;

// False on a malformed block (a reference before the start, output past the bound).
bool decompress(const char *data, qsizetype size, QByteArray &out, qsizetype maxOutput = MaxBlock);

} // namespace Lzrw1kh
