#include "formats/Lzw.h"

#include <vector>

namespace Lzw {
namespace {

constexpr int Escape = 256;
constexpr int Widen = 1;
constexpr int Reset = 2;
constexpr int End = 3;
constexpr int FirstCode = 257;
constexpr int MaxWidth = 12;
constexpr int TableSize = 4096;

class BitWriter
{
public:
    explicit BitWriter(QByteArray &out) : m_out(out) {}
    void put(int code, int width)
    {
        m_acc |= quint64(code) << m_bits;
        m_bits += width;
        while (m_bits >= 8) {
            m_out.append(char(m_acc & 0xff));
            m_acc >>= 8;
            m_bits -= 8;
        }
    }

private:
    QByteArray &m_out;
    quint64 m_acc = 0;
    int m_bits = 0;
};

class BitReader
{
public:
    BitReader(const char *data, qsizetype size) : m_data(reinterpret_cast<const uchar *>(data)), m_size(size) {}
    bool get(int width, int &code)
    {
        while (m_bits < width) {
            if (m_pos >= m_size)
                return false;
            m_acc |= quint64(m_data[m_pos++]) << m_bits;
            m_bits += 8;
        }
        code = int(m_acc & ((1u << width) - 1));
        m_acc >>= width;
        m_bits -= width;
        return true;
    }

private:
    const uchar *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
    quint64 m_acc = 0;
    int m_bits = 0;
};

} // namespace

QByteArray encode(const char *data, qsizetype size)
{
    QByteArray out;
    out.reserve(size / 2 + 16);
    BitWriter w(out);
    // Chain heads by prefix code, and per code its byte and the next code of the chain.
    std::vector<int> head(TableSize, -1);
    std::vector<uchar> entryByte(TableSize);
    std::vector<int> entryNext(TableSize, -1);
    int width = 9;
    int next = FirstCode;
    auto resetDictionary = [&] {
        std::fill(head.begin(), head.end(), -1);
        width = 9;
        next = FirstCode;
    };
    w.put(Escape, width);
    w.put(Reset, width);
    int prefix = -1;
    const auto *p = reinterpret_cast<const uchar *>(data);
    for (qsizetype i = 0; i < size; ++i) {
        const uchar c = p[i];
        if (prefix < 0) {
            prefix = c;
            continue;
        }
        int found = -1;
        for (int code = head[prefix]; code >= 0; code = entryNext[code])
            if (entryByte[code] == c) {
                found = code;
                break;
            }
        if (found >= 0) {
            prefix = found;
            continue;
        }
        w.put(prefix, width);
        entryByte[next] = c;
        entryNext[next] = head[prefix];
        head[prefix] = next;
        ++next;
        if (next == (1 << width)) {
            w.put(Escape, width);
            if (width == MaxWidth) {
                w.put(Reset, width);
                resetDictionary();
            } else {
                w.put(Widen, width);
                ++width;
            }
        }
        prefix = c;
    }
    if (prefix >= 0)
        w.put(prefix, width);
    w.put(Escape, width);
    w.put(End, width);
    w.put(0, width);
    w.put(0, width);
    return out;
}

bool decode(const char *data, qsizetype size, QByteArray &out, qsizetype maxOutput)
{
    BitReader r(data, size);
    std::vector<int> prefixOf(TableSize, -1);
    std::vector<uchar> byteOf(TableSize);
    for (int i = 0; i < 256; ++i)
        byteOf[i] = uchar(i);
    int width = 9;
    int next = FirstCode;
    int prev = -1;
    std::vector<int> lengthOf(TableSize, 1);
    const qsizetype start = out.size();
    for (;;) {
        int code;
        if (!r.get(width, code))
            return false;
        if (code == Escape) {
            int control;
            if (!r.get(width, control))
                return false;
            if (control == End)
                return true;
            if (control == Widen) {
                if (width >= MaxWidth)
                    return false;
                ++width;
            } else if (control == Reset) {
                width = 9;
                next = FirstCode;
                prev = -1;
            } else {
                return false;
            }
            continue;
        }
        // The code's string is written in place at the end of the output, last byte first.
        int length;
        int c = code;
        if (code < Escape) {
            length = 1;
        } else if (code < next && code >= FirstCode) {
            length = lengthOf[code];
        } else if (code == next && prev >= 0) {
            length = lengthOf[prev] + 1;
            c = prev;
        } else {
            return false;
        }
        if (out.size() - start + length > maxOutput)
            return false;
        const qsizetype at = out.size();
        out.resize(at + length);
        char *spelt = out.data() + at;
        int pos = c == code ? length - 1 : length - 2;
        for (; c >= FirstCode; c = prefixOf[c])
            spelt[pos--] = char(byteOf[c]);
        spelt[pos] = char(byteOf[c]);
        if (code == next)
            spelt[length - 1] = spelt[0];
        if (prev >= 0) {
            if (next >= TableSize)
                return false;
            prefixOf[next] = prev;
            byteOf[next] = uchar(out.at(at));
            lengthOf[next] = (prev < Escape ? 1 : lengthOf[prev]) + 1;
            ++next;
        }
        prev = code;
    }
}

} // namespace Lzw
