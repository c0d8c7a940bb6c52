// The MD5 message digest of RFC 1321, used for the start-up password's stored digest.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class MD5 {
public:
    using DigestBytes = std::array<std::uint8_t, 16>;

    MD5();
    MD5(const void* data, std::size_t length);
    explicit MD5(std::string_view bytes);

    // Feeds more bytes; a digest taken afterwards covers everything fed so far.
    void Update(const void* data, std::size_t length);
    void Update(std::string_view bytes);

    // Finalizes on the first call after the last update; later calls return the same bytes.
    DigestBytes Digest();
    // The digest as 32 lower-case hexadecimal digits, high nibble first.
    std::string HexDigest();

private:
    static void Transform(std::array<std::uint32_t, 4>& state, const std::uint8_t* block);
    void Finalize();

    std::array<std::uint32_t, 4> m_state{};
    std::uint64_t m_bitCount = 0;
    std::array<std::uint8_t, 64> m_buffer{};
    DigestBytes m_digest{};
    bool m_finalized = false;
};
