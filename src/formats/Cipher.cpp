/*
 * Enciphers and deciphers bytes with 128-bit Twofish in 8-bit cipher feedback, so the output is as
 * long as the input. Encripta, Desencripta and their buffer forms go through routine(), which
 * works on a copy and shows a message for a key of the wrong length. The in-place calls go
 * straight to run() and report that only by returning false.
 */
#include "formats/Cipher.h"

#include "base/Messages.h"

#include <nettle/twofish.h>

#include <cstring>

namespace Cipher {
namespace {

void setKey(twofish_ctx &ctx, const QByteArray &key)
{
    // Shorter keys are filled up with zero bytes: a 5-byte key is followed by 11 of them.
    uint8_t padded[16] = {};
    std::memcpy(padded, key.constData(), std::min<qsizetype>(key.size(), 16));
    twofish128_set_key(&ctx, padded);
}

bool run(char *data, qsizetype size, const QByteArray &key, bool encipher)
{
    if (!validKey(key))
        return false;
    twofish_ctx ctx;
    setKey(ctx, key);
    uint8_t reg[16];
    std::memset(reg, 0xFF, sizeof reg);
    // The starting register is derived from the key, so both directions can rebuild it and nothing
    // extra travels with the data.
    twofish_encrypt(&ctx, 16, reg, reg);
    uint8_t out[16];
    auto *p = reinterpret_cast<uint8_t *>(data);
    for (qsizetype i = 0; i < size; ++i) {
        twofish_encrypt(&ctx, 16, out, reg);
        const uint8_t in = p[i];
        const uint8_t result = in ^ out[0];
        p[i] = result;
        std::memmove(reg, reg + 1, 15);
        // The enciphered byte enters the register in both directions, which keeps the two sides in
        // step. Deciphering needs the saved input, as p[i] is already overwritten.
        reg[15] = encipher ? result : in;
    }
    return true;
}

QByteArray routine(const QByteArray &input, const QByteArray &key, bool encipher, const char *title)
{
    if (!validKey(key)) {
        Messages::Avisar(QString::fromUtf8(title), QStringLiteral("El tamaño de la clave encriptadora no es correcto"),
                         Messages::Warning);
        return {};
    }
    QByteArray out = input;
    out.detach();
    run(out.data(), out.size(), key, encipher);
    return out;
}

} // namespace

bool validKey(const QByteArray &key)
{
    return key.size() >= 2 && key.size() <= 16;
}

QByteArray Encripta(const QByteArray &text, const QByteArray &key)
{
    return routine(text, key, true, "Encripta");
}

QByteArray Desencripta(const QByteArray &text, const QByteArray &key)
{
    return routine(text, key, false, "Desencripta");
}

QByteArray EncriptaBuffer(const QByteArray &bytes, const QByteArray &key)
{
    return routine(bytes, key, true, "Encripta buffer");
}

QByteArray DesencriptaBuffer(const QByteArray &bytes, const QByteArray &key)
{
    return routine(bytes, key, false, "Desencripta buffer");
}

bool encipherInPlace(char *data, qsizetype size, const QByteArray &key)
{
    return run(data, size, key, true);
}

bool decipherInPlace(char *data, qsizetype size, const QByteArray &key)
{
    return run(data, size, key, false);
}

QByteArray twofishBlock(const QByteArray &key, const QByteArray &block)
{
    // The block must hold at least 16 bytes; the first 16 are enciphered on their own, without
    // feedback.
    twofish_ctx ctx;
    setKey(ctx, key);
    QByteArray out(16, '\0');
    twofish_encrypt(&ctx, 16, reinterpret_cast<uint8_t *>(out.data()), reinterpret_cast<const uint8_t *>(block.constData()));
    return out;
}

} // namespace Cipher
