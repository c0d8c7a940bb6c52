/*
 * Computes MD5 digests incrementally. Update buffers input in 64-byte blocks and runs Transform on
 * the chained state for each full block. Finalize pads a copy of the pending tail with the bit
 * length, so the digest is taken without touching the running state. Digest finalizes lazily and
 * caches the bytes until the next Update clears the flag, and HexDigest formats what Digest
 * returns.
 */
#include "spo2/app/Md5.h"

#include <algorithm>
#include <cstring>

namespace {

// Per-round shift amounts and the sine-derived constants of RFC 1321, section 3.4.
constexpr std::uint32_t kShift[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

constexpr std::uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr std::array<std::uint32_t, 4> kInitialState = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};

// n always comes from kShift, between 4 and 23, so neither shift is by 32.
std::uint32_t RotateLeft(std::uint32_t x, std::uint32_t n)
{
    return (x << n) | (x >> (32 - n));
}

} // namespace

MD5::MD5()
    : m_state(kInitialState)
{
}

MD5::MD5(const void* data, std::size_t length)
    : MD5()
{
    Update(data, length);
}

MD5::MD5(std::string_view bytes)
    : MD5()
{
    Update(bytes);
}

void MD5::Transform(std::array<std::uint32_t, 4>& state, const std::uint8_t* block)
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i) {
        // The message words are little-endian.
        x[i] = static_cast<std::uint32_t>(block[4 * i]) | static_cast<std::uint32_t>(block[4 * i + 1]) << 8
            | static_cast<std::uint32_t>(block[4 * i + 2]) << 16 | static_cast<std::uint32_t>(block[4 * i + 3]) << 24;
    }
    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    // Each quarter of the 64 steps uses its own mixing function and its own order for picking
    // message word g.
    for (int i = 0; i < 64; ++i) {
        std::uint32_t f;
        int g;
        if (i < 16) {
            f = (b & c) | (~b & d), g = i;
        } else if (i < 32) {
            f = (d & b) | (~d & c), g = (5 * i + 1) % 16;
        } else if (i < 48) {
            f = b ^ c ^ d, g = (3 * i + 5) % 16;
        } else {
            f = c ^ (b | ~d), g = (7 * i) % 16;
        }
        const std::uint32_t next = b + RotateLeft(a + f + kSine[i] + x[g], kShift[i]);
        // The four registers rotate one place, with the new value entering at b.
        a = d, d = c, c = b, b = next;
    }
    // The block's result is added to the incoming state rather than replacing it, which chains the
    // blocks.
    state[0] += a, state[1] += b, state[2] += c, state[3] += d;
}

void MD5::Update(const void* data, std::size_t length)
{
    m_finalized = false;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // The bytes already waiting are taken from the total before it grows. For example, 70 bytes
    // fed earlier leave 6 bytes buffered.
    std::size_t used = static_cast<std::size_t>((m_bitCount / 8) % 64);
    // The bit count wraps modulo 2^64, matching the 64-bit length field written by Finalize.
    m_bitCount += static_cast<std::uint64_t>(length) * 8;
    while (length > 0) {
        // Each pass fills the buffer only up to the block boundary, so a block is transformed as
        // soon as it is full.
        const std::size_t take = std::min(length, 64 - used);
        std::memcpy(m_buffer.data() + used, bytes, take);
        used += take, bytes += take, length -= take;
        if (used == 64) {
            Transform(m_state, m_buffer.data());
            used = 0;
        }
    }
}

void MD5::Update(std::string_view bytes)
{
    Update(bytes.data(), bytes.size());
}

void MD5::Finalize()
{
    // Padding (one 1-bit, zeros to 56 mod 64) and the 64-bit little-endian bit count go
    // into copies, so that a later Update continues the message itself.
    std::array<std::uint32_t, 4> state = m_state;
    std::array<std::uint8_t, 128> tail{};
    const std::size_t used = static_cast<std::size_t>((m_bitCount / 8) % 64);
    std::memcpy(tail.data(), m_buffer.data(), used);
    tail[used] = 0x80;
    // If used is 50, 0x80 goes at byte 50 and the length at bytes 56 to 63, in one block. If used
    // is 56 to 63, the 8 length bytes no longer fit after 0x80, so two blocks are hashed with the
    // length at bytes 120 to 127.
    const std::size_t total = used < 56 ? 64 : 128;
    for (int i = 0; i < 8; ++i) {
        tail[total - 8 + i] = static_cast<std::uint8_t>(m_bitCount >> (8 * i));
    }
    Transform(state, tail.data());
    if (total == 128) {
        Transform(state, tail.data() + 64);
    }
    for (int i = 0; i < 16; ++i) {
        // Each state word yields its four digest bytes lowest byte first.
        m_digest[i] = static_cast<std::uint8_t>(state[i / 4] >> (8 * (i % 4)));
    }
    m_finalized = true;
}

MD5::DigestBytes MD5::Digest()
{
    // Repeated calls with no Update in between return the cached bytes without hashing again.
    if (!m_finalized) {
        Finalize();
    }
    return m_digest;
}

std::string MD5::HexDigest()
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(32);
    for (std::uint8_t b : Digest()) {
        // The high nibble is written first, so byte 0x0f becomes "0f".
        out += kHex[b >> 4];
        out += kHex[b & 0x0F];
    }
    return out;
}
