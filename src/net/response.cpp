#include "net/response.h"

#include <algorithm>

#include "base/text.h"

namespace nuv::net {

namespace {

constexpr size_t kMaxHead = 64 * 1024;
constexpr size_t kMaxChunkLine = 4096;
constexpr int kMaxInformational = 5;

Error UnexpectedEOF() { return Error::New("unexpected EOF"); }

// The end of the stream before a line began.
const Error& EndOfStream() {
  static const Error kEof = Error::Sentinel("EOF");
  return kEof;
}

// Inside a message, even the stream's end between lines is premature.
Error MidMessage(const Error& err) { return Is(err, EndOfStream()) ? UnexpectedEOF() : err; }

bool ParseStatusLine(const std::string& line, ResponseHead* head) {
  // "HTTP/1.1 200 OK"; the reason may be empty or absent.
  if (!text::HasPrefix(line, "HTTP/1.") || line.size() < 12 || line[8] != ' ') return false;
  for (size_t i = 9; i < 12; ++i) {
    if (line[i] < '0' || line[i] > '9') return false;
  }
  if (line.size() > 12 && line[12] != ' ') return false;
  head->status = std::stoi(line.substr(9, 3));
  head->reason = line.size() > 13 ? line.substr(13) : "";
  return head->status >= 100;
}

// A decimal Content-Length; false when it is not one.
bool ParseLength(const std::string& s, size_t* n) {
  if (s.empty() || s.size() > 18) return false;
  size_t v = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<size_t>(c - '0');
  }
  *n = v;
  return true;
}

}  // namespace

std::string ResponseHead::Get(const std::string& name) const {
  for (const auto& [k, v] : fields) {
    if (k == name) return v;
  }
  return "";
}

Result<bool> ResponseReader::Fill() {
  if (pos_ > 0 && pos_ == buf_.size()) {
    buf_.clear();
    pos_ = 0;
  }
  char chunk[16384];
  auto got = conn_->Read(chunk, sizeof(chunk));
  if (!got) return got.error();
  if (*got == 0) return false;
  buf_.append(chunk, *got);
  return true;
}

Result<std::string> ResponseReader::ReadLine(size_t max, const char* too_long) {
  for (;;) {
    size_t nl = buf_.find('\n', pos_);
    if (nl != std::string::npos) {
      std::string line = buf_.substr(pos_, nl - pos_);
      pos_ = nl + 1;
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (buf_.size() - pos_ > max) return Error::New(too_long);
    auto more = Fill();
    if (!more) return more.error();
    if (!*more) return buf_.size() == pos_ ? EndOfStream() : UnexpectedEOF();
  }
}

Result<ResponseHead> ResponseReader::ReadHead() {
  static const char kTooLarge[] = "server response headers exceeded 65536 bytes; aborted";
  for (int informational = 0;; ++informational) {
    if (informational > kMaxInformational) return Error::New("too many 1xx informational responses");
    size_t head_bytes = 0;
    auto status = ReadLine(kMaxHead, kTooLarge);
    if (!status) return status.error();
    ResponseHead head;
    if (!ParseStatusLine(*status, &head)) {
      return Error::New("malformed HTTP response " + text::Quote(*status));
    }
    head_bytes += status->size();
    for (;;) {
      auto line = ReadLine(kMaxHead - head_bytes, kTooLarge);
      if (!line) return MidMessage(line.error());
      head_bytes += line->size() + 2;
      if (head_bytes > kMaxHead) return Error::New(kTooLarge);
      if (line->empty()) break;
      size_t colon = line->find(':');
      if (colon == std::string::npos || colon == 0) {
        return Error::New("malformed MIME header line: " + *line);
      }
      head.fields.emplace_back(text::ToLower(line->substr(0, colon)),
                               text::TrimSpace(std::string_view(*line).substr(colon + 1)));
    }
    // 101 switches protocols: final. Other 1xx answers precede the real one.
    if (head.status >= 200 || head.status == 101) return head;
  }
}

Result<std::string> ResponseReader::ReadN(size_t n, bool to_eof) {
  std::string out;
  while (out.size() < n) {
    if (pos_ == buf_.size()) {
      auto more = Fill();
      if (!more) return more.error();
      if (!*more) {
        if (to_eof) break;
        return UnexpectedEOF();
      }
    }
    size_t take = std::min(n - out.size(), buf_.size() - pos_);
    out.append(buf_, pos_, take);
    pos_ += take;
  }
  return out;
}

Result<std::string> ResponseReader::ReadChunked(size_t max) {
  std::string body;
  while (body.size() < max) {
    auto line = ReadLine(kMaxChunkLine, "chunk length line too long");
    if (!line) return MidMessage(line.error());
    std::string_view size_text = *line;
    size_text = size_text.substr(0, size_text.find(';'));
    std::string digits = text::TrimSpace(size_text);
    if (digits.empty() || digits.size() > 15) return Error::New("invalid byte in chunk length");
    size_t size = 0;
    for (char c : digits) {
      int v = (c >= '0' && c <= '9')   ? c - '0'
              : (c >= 'a' && c <= 'f') ? c - 'a' + 10
              : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                       : -1;
      if (v < 0) return Error::New("invalid byte in chunk length");
      size = size * 16 + static_cast<size_t>(v);
    }
    if (size == 0) break;  // the last chunk; trailer fields are not needed
    size_t want = std::min(size, max - body.size());
    auto data = ReadN(want, false);
    if (!data) return data.error();
    body += *data;
    if (want < size) break;  // cut at the limit: the rest is never read
    auto end = ReadLine(kMaxChunkLine, "malformed chunked encoding");
    if (!end) return MidMessage(end.error());
    if (!end->empty()) return Error::New("malformed chunked encoding");
  }
  return body;
}

Result<std::string> ResponseReader::ReadBody(const ResponseHead& head, size_t max) {
  if (head.status == 204 || head.status == 304) return std::string();
  std::string te = text::ToLower(head.Get("transfer-encoding"));
  if (!te.empty()) {
    std::string last = text::TrimSpace(text::Split(te, ",").back());
    if (last == "chunked") return ReadChunked(max);
    return ReadN(max, true);  // another coding: the body ends with the stream
  }
  bool have_length = false;
  size_t length = 0;
  for (const auto& [k, v] : head.fields) {
    if (k != "content-length") continue;
    size_t n = 0;
    if (!ParseLength(v, &n)) return Error::New("bad Content-Length " + text::Quote(v));
    if (have_length && n != length) return Error::New("message cannot contain multiple Content-Length headers");
    have_length = true;
    length = n;
  }
  if (have_length) return ReadN(std::min(length, max), false);
  return ReadN(max, true);
}

}  // namespace nuv::net
