#include "golint/touched.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>

namespace nuv::golint {

std::vector<std::string_view> splitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t nl = text.find('\n', start);
    if (nl == std::string_view::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, nl - start));
    start = nl + 1;
  }
  return lines;
}

namespace {

using Lines = std::vector<std::string_view>;

// The greedy forward pass keeps one frontier V over all diagonals; the
// backtrack needs, for each pass d, only the values V held before it on the
// diagonals -(d-1)..d-1 of pass d-1's parity (the ones pass d-1 wrote). Those
// d values are all that is kept per pass, in an integer type T wide enough
// for every value V can take (at most 2(n+m)).
//
// nullopt when the texts differ by more than max_d edits, or when finding the
// script would take more than max_steps line comparisons.
template <typename T>
std::optional<LineSet> Myers(const Lines& a, const Lines& b, long max_d, long max_steps) {
  const long n = static_cast<long>(a.size());
  const long m = static_cast<long>(b.size());
  const long max = n + m;
  std::vector<T> frontier(static_cast<size_t>(2 * max + 1), 0);
  auto v = [&](long k) -> T& { return frontier[static_cast<size_t>(k + max)]; };

  // history[d]: V before pass d on diagonals -(d-1), -(d-1)+2, ..., d-1.
  std::vector<std::vector<T>> history;
  long depth = -1;
  long steps = 0;
  for (long d = 0; d <= std::min(max, max_d) && depth < 0; ++d) {
    std::vector<T> snapshot;
    snapshot.reserve(static_cast<size_t>(d));
    for (long k = -(d - 1); k <= d - 1; k += 2) snapshot.push_back(v(k));
    history.push_back(std::move(snapshot));
    for (long k = -d; k <= d; k += 2) {
      long x;
      if (k == -d || (k != d && v(k - 1) < v(k + 1))) {
        x = v(k + 1);  // step down: a line of b inserted
      } else {
        x = v(k - 1) + 1;  // step right: a line of a deleted (wins ties)
      }
      long y = x - k;
      while (x < n && y < m && a[static_cast<size_t>(x)] == b[static_cast<size_t>(y)]) {
        ++x;
        ++y;
        if (++steps > max_steps) return std::nullopt;
      }
      if (++steps > max_steps) return std::nullopt;
      v(k) = static_cast<T>(x);
      if (x >= n && y >= m) {
        depth = d;
        break;
      }
    }
  }

  if (depth < 0) return std::nullopt;

  std::vector<bool> matched(static_cast<size_t>(m) + 1, false);
  long x = n, y = m, d = depth;
  while (d > 0 && (x > 0 || y > 0)) {
    const std::vector<T>& v = history[static_cast<size_t>(d)];
    auto at = [&](long k) { return static_cast<long>(v[static_cast<size_t>((k + d - 1) / 2)]); };
    long k = x - y;
    long prev;
    if (k == -d) {
      prev = k + 1;
    } else if (k == d) {
      prev = k - 1;
    } else {
      prev = at(k - 1) < at(k + 1) ? k + 1 : k - 1;
    }
    long px = at(prev);
    long py = px - prev;
    while (x > px && y > py) {
      matched[static_cast<size_t>(y)] = true;
      --x;
      --y;
    }
    x = px;
    y = py;
    --d;
  }
  while (x > 0 && y > 0) {
    matched[static_cast<size_t>(y)] = true;
    --x;
    --y;
  }

  LineSet added;
  for (long i = 1; i <= m; ++i) {
    if (!matched[static_cast<size_t>(i)]) added.insert(added.end(), static_cast<int>(i));
  }
  return added;
}

// myersAdded, giving up (nullopt) past max_d edits or max_steps comparisons.
std::optional<LineSet> MyersWithin(const Lines& a, const Lines& b, long max_d, long max_steps) {
  if (a.empty() && b.empty()) return LineSet{};
  const uint64_t bound = 2 * (static_cast<uint64_t>(a.size()) + b.size()) + 1;
  if (bound <= std::numeric_limits<uint16_t>::max()) return Myers<uint16_t>(a, b, max_d, max_steps);
  if (bound <= std::numeric_limits<uint32_t>::max()) return Myers<uint32_t>(a, b, max_d, max_steps);
  return Myers<uint64_t>(a, b, max_d, max_steps);
}

}  // namespace

LineSet myersAdded(const Lines& a, const Lines& b) {
  return MyersWithin(a, b, static_cast<long>(a.size() + b.size()), std::numeric_limits<long>::max())
      .value_or(LineSet{});
}

Touched touchedLines(std::string_view old_src, std::string_view new_src) {
  Lines now = splitLines(new_src);
  Touched t;
  if (old_src.empty()) {
    for (size_t i = 1; i <= now.size(); ++i) t.lines.insert(t.lines.end(), static_cast<int>(i));
    t.known = true;
    return t;
  }
  Lines before = splitLines(old_src);
  if (before.size() > kMaxDiffLines || now.size() > kMaxDiffLines) return t;
  t.lines = myersAdded(before, now);
  t.known = true;
  return t;
}

LineSet ChangedLines(std::string_view old_src, std::string_view new_src) {
  const Lines before = splitLines(old_src);
  const Lines now = splitLines(new_src);
  size_t head = 0;
  while (head < before.size() && head < now.size() && before[head] == now[head]) ++head;
  size_t tail = 0;
  while (tail < before.size() - head && tail < now.size() - head &&
         before[before.size() - 1 - tail] == now[now.size() - 1 - tail]) {
    ++tail;
  }
  const Lines old_rest(before.begin() + static_cast<long>(head), before.end() - static_cast<long>(tail));
  const Lines new_rest(now.begin() + static_cast<long>(head), now.end() - static_cast<long>(tail));
  const int offset = static_cast<int>(head);
  LineSet touched;
  std::optional<LineSet> added = MyersWithin(old_rest, new_rest, kMaxChangedEdits, kMaxChangedSteps);
  if (!added) {
    for (size_t i = 1; i <= new_rest.size(); ++i) touched.insert(touched.end(), offset + static_cast<int>(i));
    return touched;
  }
  for (int line : *added) touched.insert(touched.end(), offset + line);
  return touched;
}

}  // namespace nuv::golint
