/*
 * Draws a string of digits into an indexed pixel buffer and wraps it as a one-frame GIF in memory.
 * captchaGif scatters noise first, stamps the glyphs over it, then writes the header, palette and
 * image data in the order a GIF reader expects. BitWriter packs the pixel values as 3-bit codes,
 * which are then cut into length-prefixed blocks. The same text and seed give the same bytes, as
 * one seeded generator drives both the noise and the height of the digits.
 */
#include "GifWriter.h"

#include <QRandomGenerator>
#include <QVector>

namespace sim {

namespace {

// 5 x 7 digit glyphs, one row per byte, high bit = leftmost column.
constexpr quint8 Glyphs[10][7] = {
    {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}, {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E},
    {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}, {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E},
    {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}, {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E},
    {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}, {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08},
    {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}, {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C},
};

constexpr int Scale = 3;

// Packs variable-width codes least-significant bit first, as GIF wants.
class BitWriter {
public:
    // The code must fit in `width` bits, since nothing is masked. At most 7 bits wait between
    // calls. Putting 4, 0, 2 at width 3 builds 132 in 9 bits: byte 0x84 goes out, one zero bit
    // stays.
    void put(int code, int width)
    {
        acc |= quint32(code) << bits;
        bits += width;
        while (bits >= 8) {
            out.append(char(acc & 0xFF));
            acc >>= 8;
            bits -= 8;
        }
    }
    QByteArray finish()
    {
        if (bits > 0)
            out.append(char(acc & 0xFF));
        return out;
    }

private:
    QByteArray out;
    quint32 acc = 0;
    int bits = 0;
};

void put16(QByteArray &b, int v)
{
    b.append(char(v & 0xFF));
    b.append(char((v >> 8) & 0xFF));
}

} // namespace

QByteArray captchaGif(const QString &code, quint32 noiseSeed)
{
    // A character takes 6 columns of 3 pixels, 5 for the glyph and one as gap, inside a 4 pixel
    // margin: 4 digits give 8 + 72 = 80.
    const int w = 8 + int(code.size()) * 6 * Scale;
    const int h = 8 + 7 * Scale;
    QVector<quint8> px(w * h, 0);

    QRandomGenerator rng(noiseSeed);
    for (int i = 0; i < w * h / 12; ++i)
        px[rng.bounded(w * h)] = 2;

    for (int c = 0; c < code.size(); ++c) {
        const int digit = code.at(c).digitValue();
        // A non-digit leaves its cell blank, so later digits keep their places.
        if (digit < 0)
            continue;
        const int x0 = 4 + c * 6 * Scale;
        const int y0 = 4 + int(rng.bounded(2));
        for (int row = 0; row < 7; ++row)
            for (int col = 0; col < 5; ++col)
                if (Glyphs[digit][row] & (0x10 >> col))
                    for (int dy = 0; dy < Scale; ++dy)
                        for (int dx = 0; dx < Scale; ++dx)
                            px[(y0 + row * Scale + dy) * w + x0 + col * Scale + dx] = 1;
    }

    QByteArray gif("GIF89a");
    put16(gif, w);
    put16(gif, h);
    gif.append(char(0x81)); // global colour table of 4 entries
    gif.append(char(0));
    gif.append(char(0));
    const quint8 palette[12] = {0xF4, 0xF6, 0xFA, 0x20, 0x30, 0x80, 0xB0, 0xB8, 0xC8, 0, 0, 0};
    gif.append(reinterpret_cast<const char *>(palette), 12);
    gif.append(char(0x2C));
    put16(gif, 0);
    put16(gif, 0);
    put16(gif, w);
    put16(gif, h);
    gif.append(char(0));

    // Uncompressed LZW: a clear code before every second pixel keeps the
    // table from growing, so every code stays 3 bits wide.
    constexpr int MinCodeSize = 2, Clear = 4, End = 5, Width = 3;
    BitWriter bw;
    for (int i = 0; i < px.size(); ++i) {
        if (i % 2 == 0)
            bw.put(Clear, Width);
        bw.put(px[i], Width);
    }
    bw.put(End, Width);
    const QByteArray data = bw.finish();

    gif.append(char(MinCodeSize));
    // A length byte holds at most 255: 600 bytes go out as 255, 255 and 90. The zero length
    // afterwards ends the data.
    for (qsizetype pos = 0; pos < data.size(); pos += 255) {
        const qsizetype n = qMin<qsizetype>(255, data.size() - pos);
        gif.append(char(n));
        gif.append(data.mid(pos, n));
    }
    gif.append(char(0));
    gif.append(char(0x3B));
    return gif;
}

} // namespace sim
