// Errors are values. An Error is either empty (no error) or holds a text, an
// optional cause and, for sentinels, an identity that survives wrapping.
//
//   Error err = DoThing();
//   if (err) return Error::Wrap("do thing", err);      // "do thing: <cause text>"
//   if (Is(err, ErrConfigNotFound)) ...                  // identity, anywhere in the chain
//
// Result<T> holds a value or an error:
//
//   Result<std::string> r = fs::ReadFile(p);
//   if (!r) return r.error();
//   use(*r);
//
// Exceptions never cross a module boundary: library exceptions are caught at
// the edge and turned into an Error.
#pragma once

#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace nuv {

class [[nodiscard]] Error {
 public:
  Error() = default;  // no error

  // A plain error with the given text.
  static Error New(std::string text);
  // "context: <cause text>", keeping the cause in the chain.
  static Error Wrap(const std::string& context, const Error& cause);
  // An error whose whole text is given, keeping the cause in the chain (for
  // messages where the cause's text is not at the end).
  static Error WithCause(std::string text, const Error& cause);
  // A system-call failure in Go's path-error form: "<op> <path>: <reason>",
  // where reason is the lower-cased strerror text ("no such file or directory").
  // An empty path gives "<op>: <reason>".
  static Error FromErrno(const std::string& op, const std::string& path, int errnum);
  // A fixed value recognised by identity (see Is).
  static Error Sentinel(std::string text);
  // An error about a place in a text: the byte offset where the reader found
  // the problem (as Go's decoders report it).
  static Error AtOffset(std::string text, size_t offset);

  explicit operator bool() const { return data_ != nullptr; }
  const std::string& Text() const;
  // The wrapped cause, or an empty Error.
  Error Cause() const;
  // The first errno recorded in the chain, or 0.
  int SysErrno() const;
  bool IsNotExist() const { return SysErrno() == 2 /*ENOENT*/; }
  // The first byte offset recorded in the chain (AtOffset), or npos.
  size_t Offset() const;

  friend bool Is(const Error& err, const Error& sentinel);

 private:
  struct Data {
    std::string text;
    std::shared_ptr<const Data> cause;
    int errnum = 0;
    bool sentinel = false;
    size_t offset = std::string::npos;
  };
  explicit Error(std::shared_ptr<const Data> d) : data_(std::move(d)) {}
  std::shared_ptr<const Data> data_;
};

// True when sentinel (compared by identity) stands anywhere in err's chain.
bool Is(const Error& err, const Error& sentinel);

template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error err) : v_(std::move(err)) {}  // NOLINT: must hold an error

  explicit operator bool() const { return std::holds_alternative<T>(v_); }
  bool Ok() const { return std::holds_alternative<T>(v_); }
  const Error& error() const { return std::get<Error>(v_); }
  T& value() { return std::get<T>(v_); }
  const T& value() const { return std::get<T>(v_); }
  T& operator*() { return value(); }
  const T& operator*() const { return value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T value_or(T other) const { return Ok() ? value() : std::move(other); }

 private:
  std::variant<T, Error> v_;
};

}  // namespace nuv
