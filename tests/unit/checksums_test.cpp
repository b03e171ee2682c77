// CRC-32 and SHA-256 against their published check values, and SHA-256 at every padding edge
// against sha256sum.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "cli/checksums.hpp"
#include "support/temp_dir.hpp"

namespace cobaltine::cli {
namespace {

TEST(Checksums, KnownVectors) {
    struct Vector {
        std::string bytes;
        const char* crc32;
        const char* sha256;
    };
    const Vector vectors[] = {
        {"", "00000000", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"123456789", "cbf43926", "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
        {"abc", "352441c2", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "171a3f5f",
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {std::string(1000000, 'a'), "dc25bfbc", "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (const Vector& v : vectors) {
        SCOPED_TRACE(v.bytes.substr(0, 20));
        EXPECT_EQ(checksums_of(v.bytes), (Checksums{v.crc32, v.sha256}));
    }
}

// Lengths about the block and the padding's edges (55, 56, 63, 64 ...), as sha256sum hashes them.
TEST(Checksums, Sha256AgreesWithSha256sumAtThePaddingEdges) {
    TempDir dir("cobaltine-checksums");
    for (const std::size_t length : {1u, 55u, 56u, 57u, 63u, 64u, 65u, 119u, 120u, 128u, 256u, 1000u}) {
        SCOPED_TRACE(length);
        std::string bytes(length, '\0');
        for (std::size_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(i * 37 + 11);
        dir.write("bytes.bin", bytes);
        FILE* pipe = ::popen(("sha256sum " + dir.file("bytes.bin")).c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char line[80] = {};
        ASSERT_NE(std::fgets(line, sizeof line, pipe), nullptr);
        ::pclose(pipe);
        EXPECT_EQ(sha256_of(bytes), std::string(line, 64));
    }
}

}  // namespace
}  // namespace cobaltine::cli
