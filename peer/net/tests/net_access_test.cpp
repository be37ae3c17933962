#include "peer/net/net_access.h"

#include <gtest/gtest.h>

#include <filesystem>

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

std::string WriteFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  return path;
}

Challenges Counting() {
  Challenges c;
  for (std::size_t i = 0; i < kChallengeBytes; ++i) {
    c.server[i] = static_cast<std::uint8_t>(i);
    c.client[i] = static_cast<std::uint8_t>(32 + i);
  }
  return c;
}

// A proof holds for one key, one pair of challenges and one role only: it cannot be replayed on
// another connection, relayed with another client challenge, or reflected to the other side.
TEST(Key, ProofsHoldOnlyForTheSameKeyChallengesAndRole) {
  Key a, a_again, b;
  std::string error;
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_a", "a long enough secret\n"), a, error)) << error;
  // Trailing white space is not part of the key: an editor's newline changes nothing.
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_a2", "a long enough secret"), a_again, error)) << error;
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_b", "a long enough secreT\n"), b, error)) << error;
  Challenges c, other_server, other_client;
  MakeChallenge(c.server);
  MakeChallenge(c.client);
  ASSERT_NE(std::memcmp(c.server, c.client, kChallengeBytes), 0);
  other_server = c;
  other_client = c;
  MakeChallenge(other_server.server);
  MakeChallenge(other_client.client);
  std::uint8_t proof[kProofBytes];
  MakeProof(a, Role::kClient, c, proof);
  EXPECT_TRUE(CheckProof(a_again, Role::kClient, c, proof));
  EXPECT_FALSE(CheckProof(b, Role::kClient, c, proof));
  EXPECT_FALSE(CheckProof(a, Role::kClient, other_server, proof));
  EXPECT_FALSE(CheckProof(a, Role::kClient, other_client, proof));
  EXPECT_FALSE(CheckProof(a, Role::kServer, c, proof));
  // The key itself is not what goes on the wire, and each direction has a key of its own.
  EXPECT_NE(std::memcmp(proof, a.bytes, kProofBytes), 0);
  const SessionKeys keys = MakeSessionKeys(a, c);
  EXPECT_NE(std::memcmp(keys.client_to_server.bytes, keys.server_to_client.bytes, kKeyBytes), 0);
  EXPECT_NE(std::memcmp(keys.client_to_server.bytes,
                        MakeSessionKeys(a, other_client).client_to_server.bytes, kKeyBytes), 0);
}

// Every computation on fixed input, checked against values computed independently (Python's
// hmac and hashlib): the Linux and the Windows build agree with each other and with this page.
TEST(Key, KnownAnswers) {
  Key key;
  std::string error;
  ASSERT_TRUE(LoadKeyFile(WriteFile("key_known", "a long enough secret\r\n"), key, error)) << error;
  const Challenges c = Counting();
  std::uint8_t client[kProofBytes], server[kProofBytes];
  MakeProof(key, Role::kClient, c, client);
  MakeProof(key, Role::kServer, c, server);
  const std::uint8_t want_client[kProofBytes] = {0xa5, 0xb0, 0xc6, 0x36, 0xb7, 0x8f, 0xa8, 0xf9, 0xf5, 0x42, 0xc9, 0x7b, 0x69, 0xfd, 0xb5, 0xb0, 0xcd, 0x05, 0x5e, 0x04, 0x06, 0xe3, 0xab, 0x61, 0xeb, 0x5a, 0xfe, 0x84, 0xab, 0x1d, 0xbc, 0xf3};
  const std::uint8_t want_server[kProofBytes] = {0x94, 0x93, 0x88, 0xb3, 0x3c, 0x50, 0x87, 0x79, 0x76, 0xca, 0xd6, 0x20, 0x24, 0x3b, 0xe6, 0xaa, 0x5a, 0x96, 0x76, 0xf9, 0x12, 0xe2, 0xfd, 0x19, 0x6e, 0x79, 0x76, 0x4d, 0xe6, 0x08, 0xa5, 0x1a};
  EXPECT_EQ(std::memcmp(client, want_client, kProofBytes), 0);
  EXPECT_EQ(std::memcmp(server, want_server, kProofBytes), 0);
  EXPECT_TRUE(CheckProof(key, Role::kClient, c, want_client));
  const SessionKeys keys = MakeSessionKeys(key, c);
  const std::uint8_t want_c2s[kKeyBytes] = {0x63, 0x36, 0x6c, 0x7a, 0x5e, 0x8f, 0x62, 0xd1, 0x9d, 0x88, 0x7e, 0x90, 0x46, 0x8e, 0x03, 0x4d, 0x27, 0xda, 0x84, 0x4a, 0x0a, 0x2b, 0x93, 0x2d, 0xa7, 0x95, 0xff, 0xe0, 0x6f, 0x49, 0xd8, 0x5b};
  EXPECT_EQ(std::memcmp(keys.client_to_server.bytes, want_c2s, kKeyBytes), 0);
  // The second sealed frame from the server: a heartbeat sent at 0x01020304 ms, sequence number 1.
  FrameSealer sealer(keys.server_to_client);
  std::vector<std::uint8_t> wire;
  AppendEmpty(FrameType::kPing, wire);
  sealer.Seal(wire, 0);
  const std::size_t second = wire.size();
  AppendHeartbeat(0x01020304, wire);
  sealer.Seal(wire, second);
  const std::vector<std::uint8_t> want = {45, 0, 0, 0, 10, 4, 3, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0xdf, 0x14, 0x43, 0x5a, 0x95, 0xdc, 0x03, 0xdc, 0x52, 0xa4, 0x20, 0xf8, 0x7f, 0x3d, 0xa4, 0x64, 0x8a, 0x3c, 0x8b, 0xda, 0x0b, 0xad, 0x91, 0x47, 0xab, 0x60, 0x26, 0xbc, 0x0e, 0x82, 0x58, 0x6e};
  EXPECT_EQ(std::vector<std::uint8_t>(wire.begin() + static_cast<std::ptrdiff_t>(second), wire.end()), want);
}

// A sealed stream read back: in order it opens; a frame altered, replayed, dropped or sealed
// under the other direction's key ends the connection with the reason.
TEST(Key, SealedFramesOpenOnlyInOrderAndUnaltered) {
  const SessionKeys keys = MakeSessionKeys(Key{}, Counting());
  FrameSealer sealer(keys.client_to_server);
  std::vector<std::vector<std::uint8_t>> frames(3);
  for (auto& f : frames) {
    AppendWrite(Chunk{{0x0350, 2}, {0x12, 0x34}}, f);
    sealer.Seal(f, 0);
  }
  auto read = [](const std::vector<std::uint8_t>& bytes) {
    FrameReader reader;
    reader.Feed(bytes.data(), bytes.size());
    Frame frame;
    std::string error;
    EXPECT_EQ(reader.Next(frame, error), FrameReader::Result::kFrame) << error;
    return frame;
  };
  struct Case {
    const char* name;
    std::vector<int> order;      // which frames arrive
    int flip = -1;               // a byte of the first frame's body flipped
    const char* error;           // "" : all open
  };
  const Case cases[] = {
      {"in order", {0, 1, 2}, -1, ""},
      {"replayed", {0, 1, 1}, -1, "frame 1 where frame 2 was due (replayed or reordered)"},
      {"reordered", {0, 2}, -1, "frame 2 where frame 1 was due"},
      {"altered payload", {0}, 6, "wrong MAC"},
      {"altered sequence", {0}, 12, "wrong MAC"},
      {"altered type", {0}, 4, "wrong MAC"},
  };
  for (const Case& c : cases) {
    FrameOpener opener(keys.client_to_server);
    std::string error;
    bool ok = true;
    for (std::size_t i = 0; i < c.order.size() && ok; ++i) {
      std::vector<std::uint8_t> bytes = frames[static_cast<std::size_t>(c.order[i])];
      if (i == 0 && c.flip >= 0) bytes[static_cast<std::size_t>(c.flip)] ^= 0x01;
      Frame frame = read(bytes);
      ok = opener.Open(frame, error);
      if (ok) EXPECT_EQ(frame.payload, (std::vector<std::uint8_t>{0x50, 0x03, 0x02, 0x00, 0x12, 0x34})) << c.name;
    }
    if (*c.error == 0) {
      EXPECT_TRUE(ok) << c.name << ": " << error;
    } else {
      EXPECT_FALSE(ok) << c.name;
      EXPECT_NE(error.find(c.error), std::string::npos) << c.name << ": " << error;
    }
  }
  // The other direction's key, and a frame too short to carry a seal.
  FrameOpener wrong(keys.server_to_client);
  Frame frame = read(frames[0]);
  std::string error;
  EXPECT_FALSE(wrong.Open(frame, error));
  std::vector<std::uint8_t> bare;
  AppendEmpty(FrameType::kPing, bare);
  frame = read(bare);
  EXPECT_FALSE(FrameOpener(keys.client_to_server).Open(frame, error));
  EXPECT_NE(error.find("without its MAC"), std::string::npos) << error;
}

TEST(Key, BadKeyFilesAreRefused) {
  Key key;
  std::string error;
  EXPECT_FALSE(LoadKeyFile(::testing::TempDir() + "no_such_key", key, error));
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  EXPECT_FALSE(LoadKeyFile(WriteFile("key_short", "short\n\n"), key, error));
  EXPECT_NE(error.find("fewer than 16"), std::string::npos) << error;
  EXPECT_EQ(error.find("short\n"), std::string::npos) << "the key's text is in the message";
  EXPECT_FALSE(LoadKeyFile(WriteFile("key_long", std::string(5000, 'k')), key, error));
  EXPECT_NE(error.find("longer than 4096"), std::string::npos) << error;
#ifndef _WIN32
  // A key the group or others can read is refused, with the command that mends it.
  const std::string shared = WriteFile("key_shared", "a long enough secret\n");
  std::filesystem::permissions(shared, std::filesystem::perms::group_read,
                               std::filesystem::perm_options::add);
  EXPECT_FALSE(LoadKeyFile(shared, key, error));
  EXPECT_NE(error.find("can be read by other users (mode 0640); make it private with: chmod 600 " +
                       shared), std::string::npos) << error;
#endif
}

}  // namespace
}  // namespace net
