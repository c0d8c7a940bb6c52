/*
 * Checks the MD5 class against reference digests in several ways: fed whole or one byte at a time,
 * at the padding boundaries, through its raw-byte constructor, and when Update follows a digest.
 */
#include "spo2/app/Md5.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// One named message with its expected digest in lowercase hex, as HexDigest returns it.
struct Md5Case {
    const char* name;
    const char* message;
    const char* digest;
};

// Test lists show the case name, not the bytes of the case.
void PrintTo(const Md5Case& c, std::ostream* out) { *out << c.name; }

// The test suite of RFC 1321, appendix A.5.
class Md5Rfc1321 : public ::testing::TestWithParam<Md5Case> {};

TEST_P(Md5Rfc1321, MatchesTheReferenceDigest)
{
    EXPECT_EQ(MD5(std::string_view(GetParam().message)).HexDigest(), GetParam().digest);
}

TEST_P(Md5Rfc1321, ByteByByteUpdatesGiveTheSameDigest)
{
    MD5 md5;
    // Feeding one byte per call makes the class buffer partial blocks itself, including across the
    // 64-byte boundary in the eighty-digit case.
    for (const char* p = GetParam().message; *p; ++p) {
        md5.Update(p, 1);
    }
    EXPECT_EQ(md5.HexDigest(), GetParam().digest);
}

INSTANTIATE_TEST_SUITE_P(Appendix, Md5Rfc1321,
    ::testing::Values(
        Md5Case{"Empty", "", "d41d8cd98f00b204e9800998ecf8427e"},
        Md5Case{"a", "a", "0cc175b9c0f1b6a831c399e269772661"},
        Md5Case{"abc", "abc", "900150983cd24fb0d6963f7d28e17f72"},
        Md5Case{"MessageDigest", "message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        Md5Case{"Alphabet", "abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        Md5Case{"LettersAndDigits", "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "d174ab98d277d9f5a5611c2c9f419d9f"},
        Md5Case{"EightyDigits", "12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57edf4a22be3c955ac49da2e2107b67a"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Md5, PaddingBoundaries)
{
    // 55, 56 and 64 bytes: the length fits the last block, needs an extra one, fills one.
    EXPECT_EQ(MD5(std::string(55, 'a')).HexDigest(), "ef1772b6dff9a122358552954ad0df65");
    EXPECT_EQ(MD5(std::string(56, 'a')).HexDigest(), "3b0c8ac703f828b04c6c197006d17218");
    EXPECT_EQ(MD5(std::string(64, 'a')).HexDigest(), "014842d480b571495a4a0363793f7367");
}

TEST(Md5, MemoryBlockConstructorAndRawDigest)
{
    const unsigned char bytes[] = {'a', 'b', 'c'};
    MD5 md5(bytes, sizeof bytes);
    const MD5::DigestBytes d = md5.Digest();
    // Bytes 0 and 15 are the first and last of the 16-byte digest of "abc", and they match the
    // ends of its hex form above.
    EXPECT_EQ(d[0], 0x90);
    EXPECT_EQ(d[15], 0x72);
    EXPECT_EQ(md5.Digest(), d); // later calls return the same bytes
}

TEST(Md5, UpdateAfterDigestContinuesTheMessage)
{
    MD5 md5(std::string_view("message "));
    (void)md5.HexDigest();
    // Taking a digest did not end the message: this Update appends to it, so the result equals the
    // digest of "message digest" taken in one piece.
    md5.Update(std::string_view("digest"));
    EXPECT_EQ(md5.HexDigest(), "f96b697d7cb7938d525a2f31aaf161d0");
}

} // namespace
