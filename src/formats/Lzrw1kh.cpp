/*
 * Expands one block into out, which also serves as the window that copies refer back to. Flag
 * bits, taken 16 at a time from the highest down, tell whether a literal or a copy or run comes
 * next. Each item is checked against the input and maxOutput before it is written, so after a
 * failure out may hold a partial result.
 */
#include "formats/Lzrw1kh.h"

namespace Lzrw1kh {

bool decompress(const char *data, qsizetype size, QByteArray &out, qsizetype maxOutput)
{
    const auto *s = reinterpret_cast<const uchar *>(data);
    out.clear();
    if (size < 1)
        return false;
    if (s[0] == FlagCopied) {
        if (size - 1 > maxOutput)
            return false;
        out.append(data + 1, size - 1);
        return true;
    }
    if (size < 3)
        return false;
    qsizetype x = 3;
    unsigned command = (unsigned(s[1]) << 8) | s[2];
    int bit = 16;
    while (x < size) {
        if (bit == 0) {
            if (x + 1 >= size)
                return false;
            command = (unsigned(s[x]) << 8) | s[x + 1];
            bit = 16;
            x += 2;
            // A block may end right after a command word.
            if (x >= size)
                break;
        }
        if ((command & 0x8000) == 0) {
            if (out.size() + 1 > maxOutput)
                return false;
            out.append(char(s[x]));
            ++x;
        } else {
            if (x + 1 >= size)
                return false;
            // Twelve bits of distance, then four of length: 0x01 0x23 gives 18 bytes back and 3 +
            // 3 = 6 bytes.
            const int pos = (int(s[x]) << 4) | (s[x + 1] >> 4);
            if (pos == 0) {
                // A run: the byte after the 12-bit count, count + 16 times.
                if (x + 3 >= size)
                    return false;
                const int count = ((int(s[x + 1]) << 8) | s[x + 2]) + 16;
                if (out.size() + count > maxOutput)
                    return false;
                out.append(QByteArray(count, char(s[x + 3])));
                x += 4;
            } else {
                // A copy of 3 to 18 bytes from pos bytes back; it may overlap itself.
                const int count = (s[x + 1] & 0x0f) + 3;
                if (pos > out.size() || out.size() + count > maxOutput)
                    return false;
                // Goes byte by byte so that a copy can read its own output: distance 1 repeats the
                // last byte.
                for (int k = 0; k < count; ++k)
                    out.append(out.at(out.size() - pos));
                x += 2;
            }
        }
        command = (command << 1) & 0xffff;
        --bit;
    }
    return true;
}

} // namespace Lzrw1kh
