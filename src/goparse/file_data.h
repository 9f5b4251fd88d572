// Internal: the storage behind a File (arena, source copy, comments, line
// tables). Only the parser and ast.cpp include this.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "goparse/ast.h"
#include "goparse/scanner.h"

namespace nuv::goparse::detail {

// A bump allocator for trivially destructible objects.
class Arena {
 public:
  Arena() = default;
  Arena(const Arena&) = delete;
  Arena& operator=(const Arena&) = delete;

  void* Alloc(size_t size, size_t align) {
    uintptr_t p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t{align} - 1);
    if (cur_ == nullptr || p + size > reinterpret_cast<uintptr_t>(end_)) {
      Grow(size + align);
      p = (reinterpret_cast<uintptr_t>(cur_) + align - 1) & ~(uintptr_t{align} - 1);
    }
    cur_ = reinterpret_cast<char*>(p + size);
    return reinterpret_cast<void*>(p);
  }

  template <typename T>
  T* New() {
    return new (Alloc(sizeof(T), alignof(T))) T{};
  }

  template <typename T>
  T* NewArray(size_t n) {
    // T is often a pointer type (arrays of node pointers): sizeof(T) is the element size.
    // NOLINTNEXTLINE(bugprone-sizeof-expression)
    return static_cast<T*>(Alloc(sizeof(T) * (n == 0 ? 1 : n), alignof(T)));
  }

 private:
  void Grow(size_t min) {
    size_t size = next_ < min ? min : next_;
    if (next_ < (size_t{1} << 20)) next_ *= 2;
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    cur_ = blocks_.back().get();
    end_ = cur_ + size;
  }

  std::vector<std::unique_ptr<char[]>> blocks_;
  char* cur_ = nullptr;
  char* end_ = nullptr;
  size_t next_ = 16 * 1024;
};

struct FileData {
  std::string filename;
  std::unique_ptr<char[]> source;  // stable copy of the text
  size_t source_size = 0;
  Arena arena;
  std::vector<Comment> comments;
  std::deque<std::string> owned;  // rewritten literal and comment texts
  std::vector<LineDirective> directives;
  // Offsets of line beginnings, computed on the first position lookup.
  std::vector<uint32_t> line_starts;
  bool lines_known = false;
  const FileNode* root = nullptr;
};

}  // namespace nuv::goparse::detail
