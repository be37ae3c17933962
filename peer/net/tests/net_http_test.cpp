// zerafinSIM's --http on loopback: the web folder's files and what is refused, and a WebSocket
// client of the tests' own (Boost.Beast) that logs in, subscribes, reads updates and writes.
#include <gtest/gtest.h>

#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "peer/net/net_access.h"
#include "peer/net/net_protocol.h"
#include "peer/net/net_server.h"

namespace {

namespace bnet = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using btcp = bnet::ip::tcp;
namespace fs = std::filesystem;

// An area held in memory for the server to read and write. Each access takes the mutex, because
// the server works on the area while the test's own thread polls At or calls Set.
class Area final : public net::AreaSource {
 public:
  Area() : bytes_(net::kAreaEnd, 0) {}
  // Each range lands at its own offset in `area`, so the target must be laid out like the whole
  // area; bytes outside the ranges are left as they were.
  void Copy(const std::vector<net::Range>& ranges, std::uint8_t* area) override {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const net::Range& r : ranges) std::memcpy(area + r.offset, &bytes_[r.offset], r.width);
  }
  // The width decides how much is copied, so `write.bytes` must hold at least that many bytes.
  void Write(const net::Chunk& write) override {
    std::lock_guard<std::mutex> lock(mutex_);
    std::memcpy(&bytes_[write.range.offset], write.bytes.data(), write.range.width);
  }
  std::uint8_t At(std::uint32_t at) {
    std::lock_guard<std::mutex> lock(mutex_);
    return bytes_[at];
  }
  // Changes the bytes only and tells the server nothing; a test that expects a further update
  // calls the server's Changed afterwards.
  void Set(std::uint32_t at, std::uint8_t v) {
    std::lock_guard<std::mutex> lock(mutex_);
    bytes_[at] = v;
  }

 private:
  std::mutex mutex_;
  std::vector<std::uint8_t> bytes_;
};

// A file that cannot be opened reads as an empty string, not as an error.
std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class HttpTest : public ::testing::Test {
 protected:
  // Each test calls this first: it builds the web folder, starts the server on it and leaves the
  // port in `port_`.
  void Start(bool with_key, bool allow_writes) {
    // The process number keeps test processes running side by side out of each other's folder;
    // remove_all clears what a broken-off run with the same number left behind.
    dir_ = fs::temp_directory_path() / ("zerafin_http_" + std::to_string(::getpid()));
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "web" / "sub");
    std::ofstream(dir_ / "web" / "index.html") << "<!DOCTYPE html><title>t</title>";
    std::ofstream(dir_ / "web" / "app.js") << "let a = 1;";
    // The literal begins with a zero byte and << stops at the first one, so this file is empty;
    // the gzip test expects an empty body for it.
    std::ofstream(dir_ / "web" / "sub" / "m.wasm") << "\0asm";
    // Lies beside the web folder, not in it. The tests search their answers for this text, which
    // must not turn up by way of a path, a link or a gzip copy.
    std::ofstream(dir_ / "secret.txt") << "SECRET-CONTENT";
    fs::create_symlink(dir_ / "secret.txt", dir_ / "web" / "link.txt");
    // Gzip copies as the build makes them: a current one, one older than its file, and a link
    // out of the folder.
    std::ofstream(dir_ / "web" / "app.js.gz") << "GZIP-BYTES";
    std::ofstream(dir_ / "web" / "old.js") << "let b = 2;";
    std::ofstream(dir_ / "web" / "old.js.gz") << "STALE-GZIP";
    // A whole hour back makes the copy clearly older than its file, however coarse the file
    // system's times are.
    fs::last_write_time(dir_ / "web" / "old.js.gz",
                        fs::last_write_time(dir_ / "web" / "old.js") - std::chrono::hours(1));
    fs::create_symlink(dir_ / "secret.txt", dir_ / "web" / "index.html.gz");
    log_path_ = dir_ / "log.txt";
    log_ = std::fopen(log_path_.string().c_str(), "w");
    net::ServerConfig config;
    config.http.emplace();
    config.http->host = "127.0.0.1";
    config.http->web_root = (dir_ / "web").string();
    config.allow_writes = allow_writes;
    config.log = log_;
    if (with_key) {
      key_.emplace();
      for (std::size_t i = 0; i < net::kKeyBytes; ++i) key_->bytes[i] = static_cast<std::uint8_t>(i * 7);
      config.key = key_;
    }
    std::string error;
    // The server gets `area_` and `log_` to work with, so both must stay valid until it is stopped
    // in TearDown.
    server_ = net::StartNetServer(config, area_, error);
    ASSERT_TRUE(server_) << error;
    // The config names no port, so the one the server listens on is asked for here; Open and
    // WsClient connect to it.
    port_ = server_->HttpPort();
    ASSERT_GT(port_, 0);
  }
  void TearDown() override {
    // The server goes first, as it may still use the log and the area; then the log is closed, and
    // only then is the folder that holds it removed.
    server_.reset();
    if (log_) std::fclose(log_);
    fs::remove_all(dir_);
  }
  std::string Log() {
    // The server writes through this same FILE, so its buffer must be flushed before the file is
    // read by its path.
    std::fflush(log_);
    return ReadAll(log_path_);
  }

  btcp::socket Open(const char* from = "127.0.0.1") {
    btcp::socket s(io_);
    s.open(btcp::v4());
    s.bind(btcp::endpoint(bnet::ip::make_address(from), 0));
    s.connect(btcp::endpoint(bnet::ip::make_address("127.0.0.1"), static_cast<unsigned short>(port_)));
    return s;
  }
  // The whole answer to one raw request (the server closes after it, or after 5 s).
  std::string Ask(const std::string& request, const char* from = "127.0.0.1") {
    btcp::socket s = Open(from);
    bnet::write(s, bnet::buffer(request));
    std::string answer;
    beast::error_code ec;
    char buf[4096];
    for (;;) {
      const std::size_t n = s.read_some(bnet::buffer(buf), ec);
      // The server's closing arrives here as an error and is the normal end. What was read before
      // it is kept, so a connection closed unanswered gives an empty string.
      if (ec) break;
      answer.append(buf, n);
    }
    return answer;
  }

  // Nothing runs this context: the sockets made on it are used with blocking calls only.
  bnet::io_context io_;
  fs::path dir_, log_path_;
  std::FILE* log_ = nullptr;
  Area area_;
  std::optional<net::Key> key_;
  std::unique_ptr<net::NetServer> server_;
  int port_ = 0;
};

// `extra` is whole header lines, each with its own \r\n, because the blank line that ends the
// headers follows directly. "Connection: close" has the server end the connection, which is what
// Ask waits for.
std::string Get(const std::string& method, const std::string& target, const std::string& extra = "") {
  return method + " " + target + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n" + extra + "\r\n";
}
// An answer without a line end is returned whole, so an empty answer gives an empty status.
std::string StatusOf(const std::string& answer) { return answer.substr(0, answer.find("\r\n")); }

TEST_F(HttpTest, ServesTheWebFolderAndRefusesTheRest) {
  Start(false, false);
  struct Case {
    std::string request, status, type;
  };
  // The requests are raw text, so paths such as /../ reach the server as written. %2e is a dot,
  // %2f a slash and %5c a backslash, so the escaped forms spell the same way out of the folder;
  // %zz is no valid escape. An empty type means that no Content-Type is checked.
  const Case cases[] = {
      {Get("GET", "/"), "HTTP/1.1 200 OK", "text/html; charset=utf-8"},
      {Get("GET", "/app.js?v=2"), "HTTP/1.1 200 OK", "text/javascript; charset=utf-8"},
      {Get("GET", "/sub/m.wasm"), "HTTP/1.1 200 OK", "application/wasm"},
      {Get("HEAD", "/app.js"), "HTTP/1.1 200 OK", "text/javascript; charset=utf-8"},
      {Get("GET", "/missing.html"), "HTTP/1.1 404 Not Found", ""},
      {Get("GET", "/link.txt"), "HTTP/1.1 404 Not Found", ""},  // a link out of the folder
      {Get("POST", "/", "Content-Length: 2\r\n") + "ab", "HTTP/1.1 405 Method Not Allowed", ""},
      {Get("DELETE", "/app.js"), "HTTP/1.1 405 Method Not Allowed", ""},
      {Get("GET", "/../secret.txt"), "HTTP/1.1 400 Bad Request", ""},
      {Get("GET", "/sub/../../secret.txt"), "HTTP/1.1 400 Bad Request", ""},
      {Get("GET", "/%2e%2e/secret.txt"), "HTTP/1.1 400 Bad Request", ""},
      {Get("GET", "/%2E%2E%2fsecret.txt"), "HTTP/1.1 400 Bad Request", ""},
      {Get("GET", "/..%5csecret.txt"), "HTTP/1.1 400 Bad Request", ""},
      {Get("GET", "/%zz"), "HTTP/1.1 400 Bad Request", ""},
      {Get("GET", "http://x/app.js"), "HTTP/1.1 400 Bad Request", ""},
      {Get("GET", "/", "X-Long: " + std::string(9000, 'a') + "\r\n"),
       "HTTP/1.1 431 Request Header Fields Too Large", ""},
      {"NOT HTTP AT ALL\r\n\r\n", "HTTP/1.1 400 Bad Request", ""},
  };
  for (const Case& c : cases) {
    // Cut to 60 characters, since one request carries a header of 9000.
    SCOPED_TRACE(c.request.substr(0, 60));
    const std::string answer = Ask(c.request);
    EXPECT_EQ(StatusOf(answer), c.status);
    if (!c.type.empty()) {
      EXPECT_NE(answer.find("Content-Type: " + c.type + "\r\n"), std::string::npos);
    }
    // HEAD must announce the length GET would send, 10 bytes for "let a = 1;", and then send no
    // body.
    if (c.request.rfind("HEAD", 0) == 0) {
      EXPECT_NE(answer.find("Content-Length: 10\r\n"), std::string::npos);
      EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), "");
    }
    EXPECT_EQ(answer.find("SECRET-CONTENT"), std::string::npos);
  }
  const std::string log = Log();
  // The log shows the target as it was sent, with its escapes still in place.
  EXPECT_NE(log.find("GET /%2e%2e/secret.txt: a path outside the web folder (400)"), std::string::npos) << log;
  EXPECT_NE(log.find("DELETE /app.js: only GET and HEAD are served (405)"), std::string::npos) << log;
  EXPECT_NE(log.find("headers over 8192 bytes (431)"), std::string::npos) << log;
}

TEST_F(HttpTest, ServesTheGzipCopyToBrowsersThatTakeIt) {
  Start(false, false);
  struct Case {
    std::string method, target, accept, body;
    // `vary` is true wherever a usable copy exists, even when the plain file is sent: the answer
    // then depends on Accept-Encoding, and a cache has to know that.
    bool gzip, vary;
  };
  const std::string plain = "let a = 1;", packed = "GZIP-BYTES";
  // A weight of zero refuses gzip, in whatever spelling: "q=0" or "q=0.000". "*" covers gzip only
  // while gzip is not named itself, so "gzip;q=0, *" gets the plain file.
  const Case cases[] = {
      {"GET", "/app.js", "gzip, deflate, br", packed, true, true},
      {"GET", "/app.js", "", plain, false, true},
      {"GET", "/app.js", "deflate, br", plain, false, true},
      {"GET", "/app.js", "gzip;q=0", plain, false, true},
      {"GET", "/app.js", "br, gzip; q=0.000", plain, false, true},
      {"GET", "/app.js", "GZIP;Q=0.5", packed, true, true},
      {"GET", "/app.js", "x-gzip", packed, true, true},
      {"GET", "/app.js", "*", packed, true, true},
      {"GET", "/app.js", "gzip;q=0, *", plain, false, true},
      {"GET", "/app.js", "identity", plain, false, true},
      {"HEAD", "/app.js", "gzip", "", true, true},
      {"GET", "/old.js", "gzip", "let b = 2;", false, false},  // its copy is older
      {"GET", "/sub/m.wasm", "gzip", "", false, false},  // no copy
      {"GET", "/", "gzip", "<!DOCTYPE html><title>t</title>", false, false},  // a link out
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method + " " + c.target + " Accept-Encoding: " + c.accept);
    // An empty `accept` leaves the header out altogether rather than sending it without a value.
    const std::string answer =
        Ask(Get(c.method, c.target, c.accept.empty() ? "" : "Accept-Encoding: " + c.accept + "\r\n"));
    ASSERT_EQ(StatusOf(answer), "HTTP/1.1 200 OK");
    // The + 2 keeps the line end of the last header, so the searches below, which include \r\n,
    // find that one too.
    const std::string head = answer.substr(0, answer.find("\r\n\r\n") + 2);
    EXPECT_EQ(head.find("Content-Encoding: gzip\r\n") != std::string::npos, c.gzip) << head;
    EXPECT_EQ(head.find("Vary: Accept-Encoding\r\n") != std::string::npos, c.vary) << head;
    if (c.target == "/app.js") {  // the file's own type, compressed or not
      EXPECT_NE(head.find("Content-Type: text/javascript; charset=utf-8\r\n"), std::string::npos);
    }
    if (c.method == "HEAD") {
      EXPECT_NE(head.find("Content-Length: " + std::to_string(packed.size()) + "\r\n"), std::string::npos);
    }
    EXPECT_EQ(answer.substr(answer.find("\r\n\r\n") + 4), c.body);
    EXPECT_EQ(answer.find("SECRET-CONTENT"), std::string::npos);
  }
}

TEST_F(HttpTest, IdleConnectionsFromOneAddressDoNotKeepOthersOut) {
  Start(false, false);
  // The vector keeps the sockets open; they count against the address until it is destroyed.
  std::vector<btcp::socket> idle;
  for (int i = 0; i < 8; ++i) idle.push_back(Open());
  // A connect can succeed before the server has accepted the connection, so it gets time to count
  // all eight before the ninth comes.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  // The ninth from the same address is closed unanswered; another address is served.
  EXPECT_EQ(Ask(Get("GET", "/")), "");
  EXPECT_EQ(StatusOf(Ask(Get("GET", "/"), "127.0.0.2")), "HTTP/1.1 200 OK");
  EXPECT_NE(Log().find("8 HTTP connections from this address are already open"), std::string::npos);
}

// A client of the protocol over the WebSocket, as a browser's page is to be.
class WsClient {
 public:
  // Connects, upgrades at /net and switches to binary messages; a failure in any of these throws.
  WsClient(bnet::io_context& io, int port) : ws_(io) {
    btcp::resolver resolver(io);
    bnet::connect(ws_.next_layer(), resolver.resolve("127.0.0.1", std::to_string(port)));
    ws_.handshake("127.0.0.1", "/net");
    ws_.binary(true);
  }
  // The next frame, opened once logged in; false when the connection ended.
  bool Next(net::Frame& frame) {
    // Frames and WebSocket messages need not line up: the reader is emptied first, and the socket
    // is read only when no whole frame is left in it.
    for (;;) {
      std::string error;
      const auto r = reader_.Next(frame, error);
      if (r == net::FrameReader::Result::kFrame) {
        // Hello and welcome come before there is an opener and are taken as they are. Later frames
        // are opened before pings and heartbeats are skipped, because those use up sequence
        // numbers too.
        if (opener_ && !opener_->Open(frame, error)) return false;
        if (frame.type == net::FrameType::kPing || frame.type == net::FrameType::kHeartbeat) continue;
        return true;
      }
      if (r == net::FrameReader::Result::kBad) return false;
      beast::flat_buffer buffer;
      beast::error_code ec;
      ws_.read(buffer, ec);
      if (ec) return false;
      const auto data = buffer.cdata();
      reader_.Feed(static_cast<const std::uint8_t*>(data.data()), data.size());
    }
  }
  void Send(std::vector<std::uint8_t> frame) {
    // Sealing changes the frame, which is why it is taken by value. Before the login there is no
    // sealer and the frame goes out bare.
    if (sealer_) sealer_->Seal(frame, 0);
    // A failed write is not reported here; the ended connection shows in the next call of Next.
    beast::error_code ec;
    ws_.write(bnet::buffer(frame), ec);
  }
  void SendRaw(const std::vector<std::uint8_t>& bytes) {
    beast::error_code ec;
    ws_.write(bnet::buffer(bytes), ec);
  }
  // The login; the server's answer: welcome (true) or a bye.
  bool Login(const std::optional<net::Key>& key, std::string& bye) {
    net::Frame frame;
    net::Hello hello;
    std::string error;
    // The server speaks first: its hello carries the challenge that the login's proof must cover.
    // `bye` is filled only when the server answers with a bye.
    if (!Next(frame) || !net::ParseHello(frame, hello, error)) return false;
    net::Challenges challenges;
    std::memcpy(challenges.server, hello.challenge, net::kChallengeBytes);
    net::MakeChallenge(challenges.client);
    net::Login login;
    std::memcpy(login.challenge, challenges.client, net::kChallengeBytes);
    if (key) net::MakeProof(*key, net::Role::kClient, challenges, login.proof);
    std::vector<std::uint8_t> out;
    net::AppendLogin(login, out);
    Send(out);
    if (!Next(frame)) return false;
    if (frame.type == net::FrameType::kBye) {
      std::string why;
      net::ParseBye(frame, bye, why);
      return false;
    }
    net::Welcome welcome;
    if (!net::ParseWelcome(frame, welcome, error)) return false;
    // The proof runs both ways: a server that does not hold the key fails here, even though it
    // accepted the login.
    if (key && !net::CheckProof(*key, net::Role::kServer, challenges, welcome.proof)) return false;
    // Without a key, a default Key takes its place, so the session is sealed in either case.
    const net::SessionKeys keys = net::MakeSessionKeys(key ? *key : net::Key{}, challenges);
    // From here on Send seals and Next opens. The two directions have different keys, so swapping
    // them would make the frames fail to open.
    sealer_.emplace(keys.client_to_server);
    opener_.emplace(keys.server_to_client);
    return true;
  }
  // The value of `at` from the updates, waiting up to 3 s for `want`.
  bool Sees(std::uint32_t at, std::uint8_t want) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    net::Frame frame;
    while (std::chrono::steady_clock::now() < until && Next(frame)) {
      if (frame.type != net::FrameType::kUpdate) continue;
      std::vector<net::Chunk> chunks;
      std::string error;
      if (!net::ParseUpdate(frame, chunks, error)) return false;
      for (const net::Chunk& c : chunks) {
        // A chunk may start before `at`: one at 0x034E with width 2 also holds 0x034F, as its byte
        // 1. Other values are passed over until `want` comes.
        if (at >= c.range.offset && at < c.range.offset + c.range.width &&
            c.bytes[at - c.range.offset] == want) return true;
      }
    }
    return false;
  }
  websocket::stream<btcp::socket> ws_;
  net::FrameReader reader_;
  std::optional<net::FrameSealer> sealer_;
  std::optional<net::FrameOpener> opener_;
};

constexpr std::uint32_t kCom1 = 0x034E;

TEST_F(HttpTest, WebSocketLogsInWithTheKeyOnly) {
  Start(true, false);
  {
    WsClient client(io_, port_);
    std::string bye;
    // With no key the login carries no computed proof, so the server answers with a bye, whose
    // reason is checked next.
    EXPECT_FALSE(client.Login(std::nullopt, bye));
    EXPECT_EQ(bye, "key refused");
  }
  WsClient client(io_, port_);
  std::string bye;
  ASSERT_TRUE(client.Login(key_, bye)) << bye;
  // Set before the subscription, so the value has to arrive without a call of Changed.
  area_.Set(kCom1, 0x42);
  std::vector<std::uint8_t> out;
  net::AppendSubscribe({net::Range{kCom1, 2}}, out);
  client.Send(out);
  EXPECT_TRUE(client.Sees(kCom1, 0x42));
  area_.Set(kCom1, 0x43);
  server_->Changed();
  EXPECT_TRUE(client.Sees(kCom1, 0x43));
  // Without --allow-writes a write is refused and changes nothing.
  out.clear();
  net::AppendWrite(net::Chunk{net::Range{kCom1, 1}, {0x99}}, out);
  client.Send(out);
  net::Frame frame;
  // Updates may arrive ahead of the refusal, so other frames are passed over until it comes or the
  // connection ends.
  bool refused = false;
  while (!refused && client.Next(frame)) refused = frame.type == net::FrameType::kRefused;
  EXPECT_TRUE(refused);
  EXPECT_EQ(area_.At(kCom1), 0x43);
}

TEST_F(HttpTest, WritesWithAllowWritesAndAnOversizedMessageEndsOnlyItsConnection) {
  Start(false, true);
  WsClient client(io_, port_);
  std::string bye;
  ASSERT_TRUE(client.Login(std::nullopt, bye)) << bye;
  std::vector<std::uint8_t> out;
  net::AppendWrite(net::Chunk{net::Range{kCom1, 1}, {0x77}}, out);
  client.Send(out);
  // The test awaits no frame in answer to an applied write, so it watches the area itself, for at
  // most 3 s.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (area_.At(kCom1) != 0x77 && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(area_.At(kCom1), 0x77);

  // A message over the protocol's cap: that connection ends, the area stays, others go on.
  WsClient other(io_, port_);
  ASSERT_TRUE(other.Login(std::nullopt, bye)) << bye;
  std::vector<std::uint8_t> big(net::kHeaderBytes + net::kMaxBodyBytes + 1024, 0x55);
  other.SendRaw(big);
  net::Frame frame;
  // Returns only once the server has ended this connection, so the checks below see the state
  // after the oversized message.
  while (other.Next(frame)) {
  }
  EXPECT_EQ(area_.At(kCom1), 0x77);
  out.clear();
  net::AppendWrite(net::Chunk{net::Range{kCom1, 1}, {0x78}}, out);
  // The first client's session carries on: its sealer numbered the first write 0 and gives this
  // one 1, which the server must still accept.
  client.Send(out);
  const auto again = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (area_.At(kCom1) != 0x78 && std::chrono::steady_clock::now() < again)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(area_.At(kCom1), 0x78);
  EXPECT_NE(Log().find("a WebSocket message over the limit"), std::string::npos) << Log();
}

}  // namespace
