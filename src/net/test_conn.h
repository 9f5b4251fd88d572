// A connection over fixed bytes, handed out a few at a time so that readers
// meet every boundary; for the tests and the fuzz target of this module.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>

#include "net/conn.h"

namespace nuv::net {

class BytesConn : public Conn {
 public:
  explicit BytesConn(std::string data, size_t step = 7) : data_(std::move(data)), step_(step) {}
  Result<size_t> Read(char* buf, size_t n) override {
    size_t k = std::min({n, step_, data_.size() - pos_});
    std::memcpy(buf, data_.data() + pos_, k);
    pos_ += k;
    return k;
  }
  Error WriteAll(std::string_view data) override {
    written_ += data;
    return Error();
  }
  size_t Consumed() const { return pos_; }

 private:
  std::string data_;
  size_t step_;
  size_t pos_ = 0;
  std::string written_;
};

}  // namespace nuv::net
