#include "net/response.h"

#include <gtest/gtest.h>

#include "net/test_conn.h"

namespace nuv::net {
namespace {

struct Outcome {
  int status = 0;
  std::string body;
  std::string error;
};

Outcome Read(const std::string& wire, size_t max = 65536) {
  BytesConn conn(wire);
  ResponseReader r(&conn);
  Outcome o;
  auto head = r.ReadHead();
  if (!head) {
    o.error = head.error().Text();
    return o;
  }
  o.status = head->status;
  auto body = r.ReadBody(*head, max);
  if (!body) {
    o.error = body.error().Text();
    return o;
  }
  o.body = *body;
  return o;
}

TEST(ResponseReader, Framing) {
  struct Case {
    const char* name;
    std::string wire;
    int status;
    const char* body;
  };
  const Case cases[] = {
      {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhelloEXTRA", 200, "hello"},
      {"chunked",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5;ext=1\r\nhello\r\n6\r\n world\r\n0\r\n"
       "Trailer: x\r\n\r\n",
       200, "hello world"},
      {"chunked wins over length",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", 200, "abc"},
      {"to the end", "HTTP/1.0 200 OK\r\n\r\nall of it", 200, "all of it"},
      {"bare line feeds", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok", 200, "ok"},
      {"informational first", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx", 200, "x"},
      {"no reason", "HTTP/1.1 200\r\nContent-Length: 0\r\n\r\n", 200, ""},
      {"no content", "HTTP/1.1 204 No Content\r\n\r\n", 204, ""},
      {"folded case", "HTTP/1.1 200 OK\r\ncontent-LENGTH:  3 \r\n\r\nabcd", 200, "abc"},
  };
  for (const Case& c : cases) {
    Outcome o = Read(c.wire);
    EXPECT_EQ(o.error, "") << c.name;
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.body, c.body) << c.name;
  }
}

TEST(ResponseReader, BodyIsCutAtTheLimit) {
  EXPECT_EQ(Read("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\n0123456789", 4).body, "0123");
  EXPECT_EQ(Read("HTTP/1.1 200 OK\r\n\r\n0123456789", 4).body, "0123");
  // Chunked: the limit falls inside the second chunk; what follows is never read.
  BytesConn conn("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n5\r\ndefgh\r\nGARBAGE", 1);
  ResponseReader r(&conn);
  auto head = r.ReadHead();
  ASSERT_TRUE(head.Ok());
  auto body = r.ReadBody(*head, 5);
  ASSERT_TRUE(body.Ok()) << body.error().Text();
  EXPECT_EQ(*body, "abcde");
}

TEST(ResponseReader, Malformed) {
  struct Case {
    std::string wire;
    const char* error;
  };
  const Case cases[] = {
      {"", "EOF"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n", "unexpected EOF"},
      {"SSH-2.0-OpenSSH\r\n\r\n", "malformed HTTP response \"SSH-2.0-OpenSSH\""},
      {"HTTP/1.1 2x0 OK\r\n\r\n", "malformed HTTP response \"HTTP/1.1 2x0 OK\""},
      {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", "malformed MIME header line: no colon here"},
      {"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nshort", "unexpected EOF"},
      {"HTTP/1.1 200 OK\r\nContent-Length: -1\r\n\r\n", "bad Content-Length \"-1\""},
      {"HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
       "message cannot contain multiple Content-Length headers"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", "invalid byte in chunk length"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nffffffffffffffffff\r\n", "invalid byte in chunk length"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\nabX\r\n0\r\n\r\n", "malformed chunked encoding"},
      {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", "unexpected EOF"},
      {"HTTP/1.1 200 OK\r\nX: " + std::string(70000, 'a') + "\r\n\r\n",
       "server response headers exceeded 65536 bytes; aborted"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.wire).error, c.error) << c.wire.substr(0, 60);
  }
}

TEST(ResponseReader, InformationalAnswersAreBounded) {
  std::string wire;
  for (int i = 0; i < 6; ++i) wire += "HTTP/1.1 102 Processing\r\n\r\n";
  EXPECT_EQ(Read(wire + "HTTP/1.1 200 OK\r\n\r\nx").error, "too many 1xx informational responses");
  EXPECT_EQ(Read(wire.substr(wire.size() / 6) + "HTTP/1.1 200 OK\r\n\r\nx").body, "x");
}

}  // namespace
}  // namespace nuv::net
