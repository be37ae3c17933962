/*
 * Tests what decides whether a client gets in: the address list, the rate limit on refusal
 * messages, and the key file with its challenge and proof. The list is checked with tables of
 * blocks and addresses. The refusal log gets its times as arguments and writes to a temporary file
 * that is read back, so no test sleeps. The key tests write real files, load them and compare the
 * proofs that result.
 */
#include "peer/net/net_access.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>

namespace net {
namespace {

TEST(AllowList, BlocksMatchTheirAddressesOnly) {
  struct Case {
    std::vector<std::string> blocks;
    const char* address;
    bool allowed;
  } cases[] = {
      {{}, "127.0.0.1", true},
      {{}, "127.200.3.4", true},
      {{}, "::1", true},
      {{}, "::ffff:127.0.0.1", true},  // IPv4 through an IPv6 socket
      {{}, "192.168.1.5", false},
      {{}, "::2", false},
      {{"192.168.1.0/24"}, "192.168.1.77", true},
      {{"192.168.1.0/24"}, "192.168.2.77", false},
      {{"192.168.1.0/24"}, "127.0.0.1", false},  // naming blocks drops the loopback default
      {{"10.0.0.7"}, "10.0.0.7", true},
      {{"10.0.0.7"}, "10.0.0.8", false},
      {{"10.0.0.0/9"}, "10.127.255.255", true},
      {{"10.0.0.0/9"}, "10.128.0.0", false},
      {{"0.0.0.0/0"}, "8.8.8.8", true},
      {{"0.0.0.0/0"}, "fe80::1", false},
      {{"fd00::/8"}, "fd12::5", true},
      {{"fd00::/8"}, "fe00::5", false},
      {{"192.168.1.0/24", "::1"}, "::1", true},
      {{}, "not an address", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    AllowList list;
    std::string error;
    // Every row's blocks are well formed, even where the address is refused, so a failure here is
    // a parsing error and not a mismatch.
    ASSERT_TRUE(list.Set(c.blocks, error)) << error;
    EXPECT_EQ(list.Allows(c.address), c.allowed);
  }
}

// The prefixes are one past the limit of each family (32 and 128), empty or not a number; the
// other blocks are a name and an address with a part over 255. The message has to quote the block,
// so that a user with several can find it.
TEST(AllowList, BadBlocksAreNamed) {
  for (const char* bad : {"192.168.1.0/33", "::1/129", "10.0.0.0/", "10.0.0.0/x", "lan", "300.1.1.1"}) {
    AllowList list;
    std::string error;
    EXPECT_FALSE(list.Set({bad}, error)) << bad;
    EXPECT_NE(error.find(bad), std::string::npos) << error;
  }
}

// One line a second for each address and reason, whatever the sender's port; other addresses
// and other reasons have their own second.
TEST(RefusalLog, LimitsTheRateByAddressAndReason) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  RefusalLog log(out);
  const auto t0 = RefusalLog::Clock::time_point{} + std::chrono::hours(1);
  const auto ms = [t0](int n) { return t0 + std::chrono::milliseconds(n); };
  EXPECT_TRUE(log.Note("10.0.0.5:4000", "not in --allow", ms(0)));
  EXPECT_FALSE(log.Note("10.0.0.5:4001", "not in --allow", ms(10)));
  EXPECT_TRUE(log.Note("10.0.0.5:4001", "key refused", ms(20)));
  EXPECT_TRUE(log.Note("[::1]:4000", "not in --allow", ms(30)));
  // One millisecond short of the second that began at 0 ms.
  EXPECT_FALSE(log.Note("10.0.0.5:4002", "not in --allow", ms(999)));
  // Passes although a note was dropped just before, at 999 ms: the second runs from the last line
  // written, not from the last attempt.
  EXPECT_TRUE(log.Note("10.0.0.5:4003", "not in --allow", ms(1000)));
  // A stream must be repositioned between writing and reading.
  std::rewind(out);
  std::string text;
  for (int c; (c = std::fgetc(out)) != EOF;) text += static_cast<char>(c);
  std::fclose(out);
  EXPECT_EQ(text,
            "zerafinSIM: refused 10.0.0.5:4000: not in --allow\n"
            "zerafinSIM: refused 10.0.0.5:4001: key refused\n"
            "zerafinSIM: refused [::1]:4000: not in --allow\n"
            "zerafinSIM: refused 10.0.0.5:4003: not in --allow\n");
}

// Binary mode keeps line ends as given on every platform. The temporary stream is destroyed at the
// end of its statement, so the file is complete before the path is returned.
std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(Key, ProofsHoldOnlyForTheSameKeyAndChallenge) {
  Key a, a_again, b;
  std::string error;
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_a", "a long enough secret\n"), a, error)) << error;
  // Trailing white space is not part of the key: an editor's newline changes nothing.
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_a2", "a long enough secret"), a_again, error)) << error;
  // Differs from the first key only in the case of its last letter.
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_b", "a long enough secreT\n"), b, error)) << error;
  std::uint8_t challenge[kChallengeBytes], other[kChallengeBytes], proof[kProofBytes];
  MakeChallenge(challenge);
  MakeChallenge(other);
  // If the two challenges were equal, the check below against the other one would prove nothing.
  ASSERT_NE(std::memcmp(challenge, other, kChallengeBytes), 0);
  MakeProof(a, challenge, proof);
  EXPECT_TRUE(CheckProof(a_again, challenge, proof));
  EXPECT_FALSE(CheckProof(b, challenge, proof));
  EXPECT_FALSE(CheckProof(a, other, proof));  // an answer overheard once is no use later
  // The key itself is not what goes on the wire.
  EXPECT_NE(std::memcmp(proof, a.bytes, kProofBytes), 0);
}

// The proof is HMAC-SHA-512 cut to 32 bytes under the SHA-256 of the key file, on every
// platform: a Windows cockpit and a Linux server agree (the value is computed independently).
TEST(Key, ProofIsTheSameComputationEverywhere) {
  Key key;
  std::string error;
  // Ends in a carriage return and a newline; both have to be trimmed for the expected proof to
  // match.
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_known", "a long enough secret\r\n"), key, error)) << error;
  std::uint8_t challenge[kChallengeBytes], proof[kProofBytes];
  for (std::size_t i = 0; i < kChallengeBytes; ++i) challenge[i] = static_cast<std::uint8_t>(i);
  MakeProof(key, challenge, proof);
  const std::uint8_t want[kProofBytes] = {0xdf, 0xf2, 0x34, 0x2a, 0x4f, 0xea, 0x32, 0x3e, 0x72, 0xbf, 0x01, 0x64, 0x00, 0x80, 0xb7, 0xf7, 0xe2, 0xc0, 0x89, 0x2d, 0xa8, 0x1d, 0xc7, 0x01, 0x3f, 0x67, 0x9f, 0x5d, 0x06, 0x62, 0x09, 0x99};
  EXPECT_EQ(std::memcmp(proof, want, kProofBytes), 0);
  EXPECT_TRUE(CheckProof(key, challenge, want));
}

TEST(Key, BadKeyFilesAreRefused) {
  Key key;
  std::string error;
  EXPECT_FALSE(LoadKeyFile(::testing::TempDir() + "no_such_key", key, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  // Five characters are left once the newlines are trimmed, under the minimum of 16.
  EXPECT_FALSE(LoadKeyFile(WriteFile("key_short", "short\n\n"), key, error));
  EXPECT_NE(error.find("fewer than 16"), std::string::npos) << error;
  // Searched with its newline, because the file's name also contains the word and may rightly be
  // in the message.
  EXPECT_EQ(error.find("short\n"), std::string::npos) << "the key's text is in the message";
  EXPECT_FALSE(LoadKeyFile(WriteFile("key_long", std::string(5000, 'k')), key, error));
  EXPECT_NE(error.find("longer than 4096"), std::string::npos) << error;
}

}  // namespace
}  // namespace net
