// Hand-built GIF files for the walker and the animated picture: a four-colour global table,
// and blocks appended one by one (application, comment, control, image, plain text, raw
// bytes). Image data is real LZW that any decoder reads: each pixel a literal code, with a
// clear code before the code width would grow. Header only.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace gifbuild {

// The four colours of the global table, as RGB.
inline constexpr uint32_t kColors[4] = {0xFFFFFF, 0xFF0000, 0x00A000, 0x0000FF};

class Gif {
public:
    Gif(int width, int height, bool colorTable = true)
    {
        Append("GIF89a");
        Word(width);
        Word(height);
        bytes.push_back(colorTable ? 0x81 : 0x00); // 4 entries
        bytes.push_back(0);
        bytes.push_back(0);
        if (colorTable) {
            for (uint32_t c : kColors) {
                bytes.push_back(static_cast<uint8_t>(c >> 16));
                bytes.push_back(static_cast<uint8_t>(c >> 8));
                bytes.push_back(static_cast<uint8_t>(c));
            }
        }
    }

    Gif& Loop()
    {
        bytes.insert(bytes.end(), {0x21, 0xFF, 11});
        Append("NETSCAPE2.0");
        bytes.insert(bytes.end(), {3, 1, 0, 0, 0});
        return *this;
    }
    Gif& Comment(const std::string& text)
    {
        bytes.insert(bytes.end(), {0x21, 0xFE, static_cast<uint8_t>(text.size())});
        Append(text);
        bytes.push_back(0);
        return *this;
    }
    // Delay in hundredths; transparent index -1 for none.
    Gif& Control(int delay, int disposal, int transparent = -1)
    {
        bytes.insert(bytes.end(), {0x21, 0xF9, 4});
        bytes.push_back(static_cast<uint8_t>((disposal << 2) | (transparent >= 0 ? 1 : 0)));
        Word(delay);
        bytes.push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
        bytes.push_back(0);
        return *this;
    }
    // A frame of one colour index.
    Gif& Image(int left, int top, int width, int height, int color)
    {
        return Image(left, top, width, height, std::vector<uint8_t>(static_cast<size_t>(width * height),
                                                                    static_cast<uint8_t>(color)));
    }
    Gif& Image(int left, int top, int width, int height, const std::vector<uint8_t>& pixels)
    {
        bytes.push_back(0x2C);
        Word(left);
        Word(top);
        Word(width);
        Word(height);
        bytes.push_back(0);
        bytes.push_back(2); // minimum code size
        std::vector<uint8_t> packed = Lzw(pixels);
        for (size_t i = 0; i < packed.size(); i += 255) {
            const size_t n = std::min<size_t>(255, packed.size() - i);
            bytes.push_back(static_cast<uint8_t>(n));
            bytes.insert(bytes.end(), packed.begin() + static_cast<std::ptrdiff_t>(i),
                         packed.begin() + static_cast<std::ptrdiff_t>(i + n));
        }
        bytes.push_back(0);
        return *this;
    }
    Gif& PlainText(const std::string& text)
    {
        bytes.insert(bytes.end(), {0x21, 0x01, 12, 0, 0, 0, 0, 8, 0, 8, 0, 8, 8, 1, 0});
        bytes.push_back(static_cast<uint8_t>(text.size()));
        Append(text);
        bytes.push_back(0);
        return *this;
    }
    Gif& Raw(std::initializer_list<uint8_t> raw)
    {
        bytes.insert(bytes.end(), raw);
        return *this;
    }
    Gif& Trailer()
    {
        bytes.push_back(0x3B);
        return *this;
    }

    std::vector<uint8_t> bytes;

private:
    void Append(const std::string& text) { bytes.insert(bytes.end(), text.begin(), text.end()); }
    void Word(int value)
    {
        bytes.push_back(static_cast<uint8_t>(value & 0xFF));
        bytes.push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
    }
    static std::vector<uint8_t> Lzw(const std::vector<uint8_t>& pixels)
    {
        std::vector<uint8_t> out;
        uint32_t buffer = 0;
        int bits = 0;
        const auto put = [&](uint32_t code) {
            buffer |= code << bits;
            bits += 3;
            while (bits >= 8) {
                out.push_back(static_cast<uint8_t>(buffer & 0xFF));
                buffer >>= 8;
                bits -= 8;
            }
        };
        for (size_t i = 0; i < pixels.size(); ++i) {
            if (i % 2 == 0) {
                put(4); // clear: the table never grows past three-bit codes
            }
            put(pixels[i] & 3);
        }
        put(5); // end of information
        if (bits > 0) {
            out.push_back(static_cast<uint8_t>(buffer & 0xFF));
        }
        return out;
    }
};

} // namespace gifbuild
