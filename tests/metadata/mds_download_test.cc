// The download against a one-shot HTTP server on loopback.

#include "metadata/mds_download.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <thread>

namespace tolvane::metadata {
namespace {

// Accepts one connection on an ephemeral loopback port, reads the request head, writes
// `response` as it stands and closes.
class OneShotServer {
 public:
  // Binds to port 0 on loopback so the system picks a free port, which getsockname then reads
  // back; if any step fails the constructor returns with port_ still 0, so ok() is false and no
  // serving thread starts.
  explicit OneShotServer(std::string response) : response_(std::move(response)) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(fd_, 1) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
      return;
    }
    port_ = ntohs(address.sin_port);
    // Serving runs on its own thread because the download under test blocks the test thread while
    // it connects and reads.
    thread_ = std::thread([this] { Serve(); });
  }
  ~OneShotServer() {
    // Joins before closing the listener; Serve waits in accept, so each started server needs a
    // client to connect or the destructor keeps waiting.
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) close(fd_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }
  bool ok() const { return port_ != 0; }

 private:
  void Serve() {
    const int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    std::string request;
    char buffer[1024];
    // Reads only until the blank line that ends the request head; the request is never parsed, and
    // a read of 0 or an error ends the loop early.
    while (request.find("\r\n\r\n") == std::string::npos) {
      const ssize_t n = read(client, buffer, sizeof buffer);
      if (n <= 0) break;
      request.append(buffer, static_cast<size_t>(n));
    }
    // The response goes out whatever was asked, looping because send may write only part of it at
    // a time.
    size_t sent = 0;
    while (sent < response_.size()) {
      // A client that stopped reading must not kill the test with SIGPIPE.
      const ssize_t n =
          send(client, response_.data() + sent, response_.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    close(client);
  }

  std::string response_;
  int fd_ = -1;
  uint16_t port_ = 0;
  std::thread thread_;
};

// `announced` becomes the Content-Length header and may exceed the body, so a short body followed
// by the close reads as a truncated download.
std::string Response(const char* status, const std::string& body, size_t announced) {
  return std::string("HTTP/1.1 ") + status + "\r\nContent-Length: " + std::to_string(announced) +
         "\r\nConnection: close\r\n\r\n" + body;
}

struct DownloadCase {
  const char* name;
  std::string response;
  size_t maxBytes;
  bool ok;
  const char* why;  // a part of the reason when not ok
};

TEST(DownloadBlob, TakesTheWholeBodyOfASuccessAndNothingElse) {
  const std::string body = "header.payload.signature";
  // The body is 24 bytes, so the last case's cap of 10 is exceeded; the truncated case announces
  // 124 bytes but sends 24 before closing.
  const DownloadCase cases[] = {
      {"success", Response("200 OK", body, body.size()), 1024, true, ""},
      {"not found", Response("404 Not Found", "gone", 4), 1024, false, "404"},
      {"truncated body", Response("200 OK", body, body.size() + 100), 1024, false, ""},
      {"beyond the cap", Response("200 OK", body, body.size()), 10, false, "larger than 10"},
  };
  for (const DownloadCase& c : cases) {
    OneShotServer server(c.response);
    ASSERT_TRUE(server.ok()) << c.name;
    DownloadOptions options;
    options.url = server.url();
    options.maxBytes = c.maxBytes;
    options.timeoutSeconds = 30;
    std::string received;
    std::string why;
    EXPECT_EQ(DownloadBlob(options, &received, &why), c.ok) << c.name << ": " << why;
    if (c.ok) {
      EXPECT_EQ(received, body) << c.name;
    } else {
      // An empty c.why, as in the truncated case, is found at position 0, so for it only the
      // non-empty check below has force.
      EXPECT_NE(why.find(c.why), std::string::npos) << c.name << ": " << why;
      EXPECT_FALSE(why.empty()) << c.name;
    }
  }
}

TEST(DownloadBlob, ReportsProgressAndStopsWhenTheCallerSaysSo) {
  // 64 KiB with maxBytes left at its default, which must admit this size for the unstopped run to
  // succeed.
  const std::string body(64 * 1024, 'x');
  for (const bool stop : {false, true}) {
    SCOPED_TRACE(stop ? "stopped" : "to the end");
    OneShotServer server(Response("200 OK", body, body.size()));
    ASSERT_TRUE(server.ok());
    DownloadOptions options;
    options.url = server.url();
    options.timeoutSeconds = 30;
    uint64_t lastReceived = 0;
    uint64_t lastTotal = 0;
    // Returning false asks the download to stop; `received` is the byte count so far and `total`
    // the announced size.
    options.progress = [&](uint64_t received, uint64_t total) {
      lastReceived = received;
      lastTotal = total;
      // Stopped once the answer flows, so the server has taken the connection.
      return !(stop && received > 0);
    };
    std::string received;
    std::string why;
    EXPECT_EQ(DownloadBlob(options, &received, &why), !stop) << why;
    if (stop) {
      // A cancelled download fails with the reason exactly "cancelled" and hands back none of what
      // it had received.
      EXPECT_EQ(why, "cancelled");
      EXPECT_TRUE(received.empty());
    } else {
      EXPECT_EQ(received, body);
      // The last report covers the whole body, and the total equals the announced length.
      EXPECT_EQ(lastReceived, body.size());
      EXPECT_EQ(lastTotal, body.size());
    }
  }
}

TEST(DownloadBlob, RefusesSchemesOtherThanHttp) {
  DownloadOptions options;
  // No server is needed: the file URL must fail and leave received empty; the reason text is not
  // checked.
  options.url = "file:///etc/hostname";
  std::string received;
  std::string why;
  EXPECT_FALSE(DownloadBlob(options, &received, &why));
  EXPECT_TRUE(received.empty());
}

}  // namespace
}  // namespace tolvane::metadata
