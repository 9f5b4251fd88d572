// The convention specs of a kit as the hook reads them, for `nuv kit check`:
// which file of a topic cannot be used and why, and what the byte cap drops.
#include <algorithm>

#include "base/fs.h"
#include "base/text.h"
#include "speccontext/inject_internal.h"
#include "speccontext/specread_internal.h"

namespace nuv::speccontext {

namespace {

// The 1-based line of offset in data.
size_t LineOf(const std::string& data, size_t offset) { return text::LineColumn(data, offset).line; }

// The line of the first line inside section (a part of data) that holds a
// marker, fences respected as the scan does; 0 when none.
size_t MarkerLine(const std::string& data, const std::string& section) {
  const size_t start = data.find(section);
  if (start == std::string::npos) return 0;
  std::vector<std::string> lines = text::Split(section, "\n");
  std::string upto;
  for (size_t k = 0; k < lines.size(); ++k) {
    upto += lines[k];
    if (containsInjectionMarker(upto)) return LineOf(data, start) + k;
    upto += '\n';
  }
  return 0;
}

SpecFileCheck CheckFile(const std::string& repo, const std::string& stem) {
  SpecFileCheck c;
  c.stem = stem;
  c.path = SpecFilePath(repo, stem);
  auto data = fs::ReadFile(c.path);
  c.present = data.Ok() || !data.error().IsNotExist();
  if (!data) {
    c.err = data.error();
    return c;
  }
  if (size_t cr = data->find("\r\n"); cr != std::string::npos) {
    c.crlf = true;
    c.line = LineOf(*data, cr);
  }
  auto section = readConventionsSection(repo, stem);
  if (!section) {
    c.err = section.error();
    if (text::HasPrefix(c.err.Text(), "unterminated")) c.line = 1;
    if (text::HasPrefix(c.err.Text(), "empty section")) {
      size_t at = data->find("## Conventions\n");
      if (at != std::string::npos) c.line = LineOf(*data, at);
    }
    return c;
  }
  auto musts = readMustConventions(repo, stem);
  if (!musts) {
    c.err = musts.error();
    c.line = MarkerLine(*data, *section);
    return c;
  }
  for (const std::string& line : text::Split(*section, "\n")) {
    if (text::HasPrefix(text::TrimSpace(line), kMustPrefix)) ++c.must_bullets;
  }
  return c;
}

// The line of the file whose trimmed text begins with bullet; 0 when none.
size_t BulletLine(const std::string& path, const std::string& bullet) {
  auto data = fs::ReadFile(path);
  if (!data || bullet.empty()) return 0;
  std::vector<std::string> lines = text::Split(*data, "\n");
  for (size_t k = 0; k < lines.size(); ++k) {
    if (text::HasPrefix(text::TrimSpace(lines[k]), bullet)) return k + 1;
  }
  return 0;
}

// The topic's blocks as buildInjectPayload assembles them, and where the cap
// falls: the file and line of the first bullet it drops.
void MeasureTopic(const std::string& repo, SpecTopicCheck* t) {
  std::string text;
  bool cut = false;
  for (size_t i = 0; i < t->files.size(); ++i) {
    auto conventions = readMustConventions(repo, t->files[i].stem);
    if (!conventions) return;
    std::string block = SpecBlock(t->files[i].stem, *conventions);
    if (!cut && text.size() + block.size() > kPayloadCap) {
      std::string kept = truncateAtBullet(block, static_cast<long long>(kPayloadCap - text.size()));
      std::string dropped = block.substr(kept.size());
      if (kept.empty()) dropped = dropped.substr(std::min(dropped.size(), dropped.find('\n') + 1));  // the header
      t->cut_file = i;
      t->cut_line = BulletLine(t->files[i].path, dropped.substr(0, dropped.find('\n')));
      if (t->cut_line == 0) t->cut_line = 1;
      cut = true;
    }
    text += block;
  }
  t->bytes = text::TrimSpace(text).size();
}

}  // namespace

std::vector<SpecTopicCheck> CheckSpecTopics(const std::string& repo) {
  std::vector<SpecTopicCheck> topics;
  for (const char* topic : kSpecTopics) {
    SpecTopicCheck t;
    t.topic = topic;
    for (const std::string& stem : SpecTopicStems(topic)) t.files.push_back(CheckFile(repo, stem));
    MeasureTopic(repo, &t);
    topics.push_back(std::move(t));
  }
  return topics;
}

}  // namespace nuv::speccontext
