#include "formats/Lzw.h"

#include <cstring>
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
constexpr int CopySlack = 8;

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
    // Every dictionary code spells a run of the output already written (its previous code's run
    // and the byte after it), so the table holds where that run starts and its length, and a
    // code is copied from there. The output is sized once for the whole piece.
    // A run is copied eight bytes at a time, so the buffer has room for one word past the end.
    qsizetype startOf[TableSize];
    qsizetype lengthOf[TableSize];
    const qsizetype start = out.size();
    out.resize(start + maxOutput + CopySlack);
    char *const base = out.data() + start;
    qsizetype written = 0;
    int width = 9;
    int next = FirstCode;
    int prev = -1;
    qsizetype prevAt = 0;
    qsizetype prevLength = 0;
    const auto finish = [&](bool ok) {
        out.resize(start + written);
        return ok;
    };
    for (;;) {
        int code;
        if (!r.get(width, code))
            return finish(false);
        if (code == Escape) {
            int control;
            if (!r.get(width, control))
                return finish(false);
            if (control == End)
                return finish(true);
            if (control == Widen) {
                if (width >= MaxWidth)
                    return finish(false);
                ++width;
            } else if (control == Reset) {
                width = 9;
                next = FirstCode;
                prev = -1;
            } else {
                return finish(false);
            }
            continue;
        }
        qsizetype length;
        if (code < Escape) {
            length = 1;
            if (written >= maxOutput)
                return finish(false);
            base[written] = char(code);
        } else {
            qsizetype from;
            if (code >= FirstCode && code < next) {
                from = startOf[code];
                length = lengthOf[code];
            } else if (code == next && prev >= 0) {
                // The code being defined: the previous run and its own first byte.
                from = prevAt;
                length = prevLength + 1;
            } else {
                return finish(false);
            }
            if (length > maxOutput - written)
                return finish(false);
            char *to = base + written;
            const char *src = base + from;
            if (from + length <= written) {
                // Whole words, in order: every byte the run needs was written before this code,
                // and what a last word carries past the run is overwritten by the codes after it.
                for (qsizetype i = 0; i < length; i += CopySlack) {
                    quint64 word;
                    std::memcpy(&word, src + i, CopySlack);
                    std::memcpy(to + i, &word, CopySlack);
                }
            } else {
                for (qsizetype i = 0; i < length; ++i)   // overlaps what it writes: byte by byte
                    to[i] = src[i];
            }
        }
        if (prev >= 0) {
            if (next >= TableSize)
                return finish(false);
            startOf[next] = prevAt;
            lengthOf[next] = prevLength + 1;
            ++next;
        }
        prev = code;
        prevAt = written;
        prevLength = length;
        written += length;
    }
}

} // namespace Lzw
