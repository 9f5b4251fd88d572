// The JSON reader: a small iterative parser with Go's decoder behaviour and
// error texts, and the strict member readers.
#include <charconv>
#include <cmath>

#include "base/float_parse.h"
#include "base/json.h"
#include "base/text.h"

namespace nuv::json {

namespace {

constexpr size_t kMaxDepth = 10000;  // as Go's scanner

// Go's quoteChar: how a byte is shown in "invalid character ..." texts.
std::string QuoteChar(unsigned char c) {
  if (c == '\'') return "'\\''";
  if (c == '"') return "'\"'";
  std::string rune;
  text::AppendRune(&rune, c);
  std::string q = text::Quote(rune);
  return "'" + q.substr(1, q.size() - 2) + "'";
}

bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

class Parser {
 public:
  Parser(std::string_view s, Offsets* offsets) : s_(s), offsets_(offsets) {}

  // The document, or the decoder's error with the offset where it was found.
  Result<Value> Parse() {
    Result<Value> v = Run();
    if (v) return v;
    return Error::AtOffset(v.error().Text(), i_);
  }

 private:
  struct Frame {
    Value* node;
    bool object;
    std::string key;
    std::vector<size_t> starts;  // an array's element offsets, kept when offsets are recorded
  };

  // Records where the value just placed (at v, in the innermost frame) started.
  void Note(std::vector<Frame>& stack, Value& v, size_t start) {
    if (offsets_ == nullptr) return;
    if (stack.empty()) {
      offsets_->root_ = start;
    } else if (stack.back().object) {
      offsets_->at_[&v] = start;  // a map node: its address is final
    } else {
      stack.back().starts.push_back(start);  // an element may still move
    }
  }
  // Pops a finished container; an array's elements have their final addresses now.
  void Close(std::vector<Frame>& stack) {
    Frame& f = stack.back();
    if (offsets_ != nullptr && !f.object) {
      auto& arr = f.node->get_ref<Value::array_t&>();
      for (size_t k = 0; k < arr.size() && k < f.starts.size(); ++k) offsets_->at_[&arr[k]] = f.starts[k];
    }
    stack.pop_back();
  }

  Result<Value> Run() {
    Value root;
    std::vector<Frame> stack;
    const auto slot = [&]() -> Value& {
      if (stack.empty()) return root;
      Frame& f = stack.back();
      if (f.object) return f.node->get_ref<Value::object_t&>()[f.key];
      auto& arr = f.node->get_ref<Value::array_t&>();
      arr.emplace_back();
      return arr.back();
    };
    SkipSpace();
    for (;;) {
      // A value is expected here.
      if (AtEnd()) return Eof();
      const char c = s_[i_];
      const size_t start = i_;
      if (c == '{' || c == '[') {
        if (stack.size() >= kMaxDepth) return Error::New("exceeded max depth");
        Value& v = slot();
        v = c == '{' ? Value::object() : Value::array();
        Note(stack, v, start);
        stack.push_back({&v, c == '{', {}, {}});
        ++i_;
        SkipSpace();
        if (AtEnd()) return Eof();
        if (c == '[') {
          if (s_[i_] != ']') continue;
          ++i_;
          Close(stack);
        } else if (s_[i_] == '}') {
          ++i_;
          Close(stack);
        } else {
          if (Error err = ObjectKey(&stack.back().key)) return err;
          continue;
        }
      } else {
        Value v;
        if (Error err = Scalar(&v)) return err;
        Value& dst = slot();
        dst = std::move(v);
        Note(stack, dst, start);
      }
      // A value is complete: close containers until one wants more.
      for (;;) {
        SkipSpace();
        if (stack.empty()) {
          if (!AtEnd()) return Invalid("after top-level value");
          if (number_error_) {
            i_ = number_error_at_;
            return number_error_;
          }
          return root;
        }
        if (AtEnd()) return Eof();
        Frame& f = stack.back();
        const char d = s_[i_];
        if (d == ',') {
          ++i_;
          SkipSpace();
          if (f.object) {
            if (Error err = ObjectKey(&f.key)) return err;
          }
          break;
        }
        if (d == (f.object ? '}' : ']')) {
          ++i_;
          Close(stack);
          continue;
        }
        return Invalid(f.object ? "after object key:value pair" : "after array element");
      }
    }
  }

  bool AtEnd() const { return i_ >= s_.size(); }
  void SkipSpace() {
    while (i_ < s_.size() && IsSpace(s_[i_])) ++i_;
  }
  static Error Eof() { return Error::New("unexpected end of JSON input"); }
  Error Invalid(const char* context) const {
    if (AtEnd()) return Eof();
    return Error::New("invalid character " + QuoteChar(static_cast<unsigned char>(s_[i_])) + " " + context);
  }

  // Inside a literal, number or escape the end of input reads as a space,
  // which these states reject (Go feeds a space to its scanner at the end).
  Error InvalidOrSpace(const std::string& context) const {
    if (AtEnd()) return Error::New("invalid character ' ' " + context);
    return Invalid(context.c_str());
  }

  // At the start of an object key: the key string, white space and ':'.
  Error ObjectKey(std::string* key) {
    if (AtEnd()) return Eof();
    if (s_[i_] != '"') return Invalid("looking for beginning of object key string");
    key->clear();
    if (Error err = String(key)) return err;
    SkipSpace();
    if (AtEnd()) return Eof();
    if (s_[i_] != ':') return Invalid("after object key");
    ++i_;
    SkipSpace();
    return Error();
  }

  Error Scalar(Value* v) {
    const char c = s_[i_];
    if (c == '"') {
      std::string str;
      if (Error err = String(&str)) return err;
      *v = std::move(str);
      return Error();
    }
    if (c == '-' || IsDigit(c)) return Number(v);
    if (c == 't') return Literal("true", v, Value(true));
    if (c == 'f') return Literal("false", v, Value(false));
    if (c == 'n') return Literal("null", v, Value());
    return Invalid("looking for beginning of value");
  }

  Error Literal(std::string_view word, Value* v, Value result) {
    ++i_;
    for (size_t k = 1; k < word.size(); ++k, ++i_) {
      if (AtEnd() || s_[i_] != word[k]) {
        return InvalidOrSpace("in literal " + std::string(word) + " (expecting " +
                              QuoteChar(static_cast<unsigned char>(word[k])) + ")");
      }
    }
    *v = std::move(result);
    return Error();
  }

  Error Number(Value* v) {
    const size_t start = i_;
    if (s_[i_] == '-') {
      ++i_;
      if (AtEnd() || !IsDigit(s_[i_])) return InvalidOrSpace("in numeric literal");
    }
    if (s_[i_] == '0') {
      ++i_;
    } else {
      while (!AtEnd() && IsDigit(s_[i_])) ++i_;
    }
    if (!AtEnd() && s_[i_] == '.') {
      ++i_;
      if (AtEnd() || !IsDigit(s_[i_])) return InvalidOrSpace("after decimal point in numeric literal");
      while (!AtEnd() && IsDigit(s_[i_])) ++i_;
    }
    if (!AtEnd() && (s_[i_] == 'e' || s_[i_] == 'E')) {
      ++i_;
      if (!AtEnd() && (s_[i_] == '+' || s_[i_] == '-')) ++i_;
      if (AtEnd() || !IsDigit(s_[i_])) return InvalidOrSpace("in exponent of numeric literal");
      while (!AtEnd() && IsDigit(s_[i_])) ++i_;
    }
    const std::string_view lit = s_.substr(start, i_ - start);
    double d = 0;
    if (text::ParseFloat64(lit, &d) == text::FloatParse::kOutOfRange) {
      if (Overflows(lit)) {
        if (!number_error_) {
          number_error_at_ = start;
          number_error_ =
              Error::New("json: cannot unmarshal number " + std::string(lit) + " into Go value of type float64");
        }
        d = lit[0] == '-' ? -HUGE_VAL : HUGE_VAL;
      } else {
        d = lit[0] == '-' ? -0.0 : 0.0;
      }
    }
    // An integer from 2^53 on may not survive a double: it is kept exact
    // when it fits 64 bits, so values this program does not own come back
    // as they were.
    if (lit.find_first_of(".eE") == std::string_view::npos && std::fabs(d) >= 9007199254740992.0) {
      if (lit[0] == '-') {
        int64_t n = 0;
        auto r = std::from_chars(lit.data(), lit.data() + lit.size(), n);
        if (r.ec == std::errc() && r.ptr == lit.data() + lit.size()) {
          *v = n;
          return Error();
        }
      } else {
        uint64_t n = 0;
        auto r = std::from_chars(lit.data(), lit.data() + lit.size(), n);
        if (r.ec == std::errc() && r.ptr == lit.data() + lit.size()) {
          *v = n;
          return Error();
        }
      }
    }
    *v = d;
    return Error();
  }

  // For an out-of-range literal: true when it is too large (not too small).
  static bool Overflows(std::string_view lit) {
    size_t k = lit[0] == '-' ? 1 : 0;
    long magnitude = 0;  // decimal exponent of the first significant digit, roughly
    bool seen = false;
    bool after_point = false;
    for (; k < lit.size() && lit[k] != 'e' && lit[k] != 'E'; ++k) {
      if (lit[k] == '.') {
        after_point = true;
        continue;
      }
      if (!seen && lit[k] == '0') {
        if (after_point) --magnitude;
        continue;
      }
      seen = true;
      if (!after_point) ++magnitude;
    }
    long exp = 0;
    if (k < lit.size()) {
      ++k;
      bool neg = false;
      if (lit[k] == '+' || lit[k] == '-') neg = lit[k++] == '-';
      for (; k < lit.size(); ++k) exp = std::min(exp * 10 + (lit[k] - '0'), 100000L);
      if (neg) exp = -exp;
    }
    return magnitude + exp > 0;
  }

  // At an opening quote: decodes the string like Go (invalid UTF-8 and lone
  // surrogates become U+FFFD).
  Error String(std::string* out) {
    ++i_;
    for (;;) {
      if (AtEnd()) return Eof();
      const unsigned char c = static_cast<unsigned char>(s_[i_]);
      if (c == '"') {
        ++i_;
        return Error();
      }
      if (c < 0x20) return Invalid("in string literal");
      if (c == '\\') {
        ++i_;
        if (Error err = Escape(out)) return err;
        continue;
      }
      if (c < 0x80) {
        out->push_back(static_cast<char>(c));
        ++i_;
        continue;
      }
      size_t size;
      char32_t r = text::DecodeRune(s_, i_, &size);
      if (size == 1) {
        text::AppendRune(out, r);
      } else {
        out->append(s_.substr(i_, size));
      }
      i_ += size;
    }
  }

  Error Hex4(char32_t* r) {
    *r = 0;
    for (int k = 0; k < 4; ++k, ++i_) {
      const int h = AtEnd() ? -1 : HexVal(s_[i_]);
      if (h < 0) return InvalidOrSpace("in \\u hexadecimal character escape");
      *r = *r * 16 + static_cast<char32_t>(h);
    }
    return Error();
  }

  Error Escape(std::string* out) {
    if (AtEnd()) return InvalidOrSpace("in string escape code");
    const char c = s_[i_];
    switch (c) {
      case '"':
      case '\\':
      case '/':
        out->push_back(c);
        ++i_;
        return Error();
      case 'b':
        out->push_back('\b');
        ++i_;
        return Error();
      case 'f':
        out->push_back('\f');
        ++i_;
        return Error();
      case 'n':
        out->push_back('\n');
        ++i_;
        return Error();
      case 'r':
        out->push_back('\r');
        ++i_;
        return Error();
      case 't':
        out->push_back('\t');
        ++i_;
        return Error();
      case 'u': break;
      default: return Invalid("in string escape code");
    }
    ++i_;
    char32_t r;
    if (Error err = Hex4(&r)) return err;
    if (r >= 0xD800 && r < 0xE000) {
      // A high surrogate followed by an escaped low one is a pair; anything
      // else is U+FFFD and the following text is read on its own.
      if (r < 0xDC00 && i_ + 6 <= s_.size() && s_[i_] == '\\' && s_[i_ + 1] == 'u') {
        char32_t lo = 0;
        bool hex = true;
        for (size_t k = 2; k < 6; ++k) {
          const int h = HexVal(s_[i_ + k]);
          if (h < 0) {
            hex = false;
            break;
          }
          lo = lo * 16 + static_cast<char32_t>(h);
        }
        if (hex && lo >= 0xDC00 && lo < 0xE000) {
          i_ += 6;
          text::AppendRune(out, 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00));
          return Error();
        }
      }
      r = 0xFFFD;
    }
    text::AppendRune(out, r);
    return Error();
  }

  std::string_view s_;
  size_t i_ = 0;
  Error number_error_;  // reported only when the text is otherwise well-formed, as Go does
  size_t number_error_at_ = 0;
  Offsets* offsets_;
};

namespace {

Error TypeError(const Value& v, const std::string& record, const std::string& key, const char* type,
                const Offsets* at) {
  return UnmarshalTypeError(v, "Go struct field " + record + "." + key + " of type " + type, at);
}

}  // namespace

size_t Offsets::Of(const Value& v) const {
  auto it = at_.find(&v);
  return it == at_.end() ? root_ : it->second;
}

Result<Value> Parse(std::string_view text, Offsets* offsets) { return Parser(text, offsets).Parse(); }

const Value* FindMember(const Value& obj, const std::string& key) {
  if (!obj.is_object()) return nullptr;
  auto it = obj.find(key);
  if (it != obj.end()) return &*it;
  const std::string folded = text::ToLower(key);
  for (auto m = obj.begin(); m != obj.end(); ++m) {
    if (text::ToLower(m.key()) == folded) return &m.value();
  }
  return nullptr;
}

Value* FindMember(Value& obj, const std::string& key) {
  return const_cast<Value*>(FindMember(static_cast<const Value&>(obj), key));
}

bool Valid(std::string_view text) { return Parse(text).Ok(); }

Result<std::string> GetString(const Value& obj, const std::string& record, const std::string& key, std::string fallback,
                              const Offsets* at) {
  const Value* m = FindMember(obj, key);
  if (m == nullptr || m->is_null()) return fallback;
  if (!m->is_string()) return TypeError(*m, record, key, "string", at);
  return m->get<std::string>();
}

Result<bool> GetBool(const Value& obj, const std::string& record, const std::string& key, bool fallback,
                     const Offsets* at) {
  const Value* m = FindMember(obj, key);
  if (m == nullptr || m->is_null()) return fallback;
  if (!m->is_boolean()) return TypeError(*m, record, key, "bool", at);
  return m->get<bool>();
}

Result<std::vector<std::string>> GetStringList(const Value& obj, const std::string& record, const std::string& key,
                                               const Offsets* at) {
  std::vector<std::string> out;
  const Value* m = FindMember(obj, key);
  if (m == nullptr || m->is_null()) return out;
  if (!m->is_array()) return TypeError(*m, record, key, "[]string", at);
  for (const Value& e : *m) {
    if (e.is_null()) {
      out.emplace_back();
    } else if (e.is_string()) {
      out.push_back(e.get<std::string>());
    } else {
      return TypeError(e, record, key, "string", at);
    }
  }
  return out;
}

const char* KindName(const Value& v) {
  switch (v.type()) {
    case Value::value_t::string: return "string";
    case Value::value_t::boolean: return "bool";
    case Value::value_t::array: return "array";
    case Value::value_t::object: return "object";
    case Value::value_t::null: return "null";
    default: return "number";
  }
}

Error UnmarshalTypeError(const Value& v, std::string_view target, const Offsets* at) {
  std::string text = std::string("json: cannot unmarshal ") + KindName(v) + " into " + std::string(target);
  return at == nullptr ? Error::New(std::move(text)) : Error::AtOffset(std::move(text), at->Of(v));
}

}  // namespace nuv::json
