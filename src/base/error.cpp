#include "base/error.h"

#include <cctype>
#include <cstring>

namespace nuv {

namespace {
const std::string& EmptyText() {
  static const std::string kEmpty;
  return kEmpty;
}
}  // namespace

Error Error::New(std::string text) {
  auto d = std::make_shared<Data>();
  d->text = std::move(text);
  return Error(std::move(d));
}

Error Error::Wrap(const std::string& context, const Error& cause) {
  return WithCause(context + ": " + cause.Text(), cause);
}

Error Error::WithCause(std::string text, const Error& cause) {
  auto d = std::make_shared<Data>();
  d->text = std::move(text);
  d->cause = cause.data_;
  return Error(std::move(d));
}

Error Error::FromErrno(const std::string& op, const std::string& path, int errnum) {
  std::string reason = std::strerror(errnum);
  if (!reason.empty()) reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
  auto d = std::make_shared<Data>();
  d->text = path.empty() ? op + ": " + reason : op + " " + path + ": " + reason;
  d->errnum = errnum;
  return Error(std::move(d));
}

Error Error::Sentinel(std::string text) {
  auto d = std::make_shared<Data>();
  d->text = std::move(text);
  d->sentinel = true;
  return Error(std::move(d));
}

Error Error::AtOffset(std::string text, size_t offset) {
  auto d = std::make_shared<Data>();
  d->text = std::move(text);
  d->offset = offset;
  return Error(std::move(d));
}

const std::string& Error::Text() const { return data_ ? data_->text : EmptyText(); }

Error Error::Cause() const { return data_ ? Error(data_->cause) : Error(); }

int Error::SysErrno() const {
  for (const Data* d = data_.get(); d != nullptr; d = d->cause.get()) {
    if (d->errnum != 0) return d->errnum;
  }
  return 0;
}

size_t Error::Offset() const {
  for (const Data* d = data_.get(); d != nullptr; d = d->cause.get()) {
    if (d->offset != std::string::npos) return d->offset;
  }
  return std::string::npos;
}

bool Is(const Error& err, const Error& sentinel) {
  if (!sentinel.data_) return !err.data_;
  for (const Error::Data* d = err.data_.get(); d != nullptr; d = d->cause.get()) {
    if (d == sentinel.data_.get()) return true;
  }
  return false;
}

}  // namespace nuv
