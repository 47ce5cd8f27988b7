#include "tools/diff.h"

#include <algorithm>
#include <cstddef>
#include <vector>

namespace zelk::run {
namespace {

constexpr std::size_t kContext = 3;
// Beyond this many cells the middle is shown as removed, then added, in whole.
constexpr std::size_t kMaxTable = 4'000'000;

struct Line {
  std::string text;
  bool newline = true;  // only the last line may lack one
  bool operator==(const Line&) const = default;
};

std::vector<Line> Lines(const std::string& text) {
  std::vector<Line> lines;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    if (end == std::string::npos) {
      lines.push_back({text.substr(at), false});
      break;
    }
    lines.push_back({text.substr(at, end - at), true});
    at = end + 1;
  }
  return lines;
}

struct Op {
  char kind;          // ' ', '-' or '+'
  std::size_t a, b;   // the line's index in each text, or where it would stand
};

// The edit script of the middle part, from a table of longest common subsequences.
void Middle(const std::vector<Line>& a, const std::vector<Line>& b, std::size_t a0, std::size_t a1, std::size_t b0,
            std::size_t b1, std::vector<Op>& ops) {
  const std::size_t n = a1 - a0, m = b1 - b0;
  if (n * m > kMaxTable) {
    for (std::size_t i = a0; i < a1; ++i) ops.push_back({'-', i, b0});
    for (std::size_t j = b0; j < b1; ++j) ops.push_back({'+', a1, j});
    return;
  }
  std::vector<std::size_t> lcs((n + 1) * (m + 1), 0);
  auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return lcs[i * (m + 1) + j]; };
  for (std::size_t i = n; i-- > 0;)
    for (std::size_t j = m; j-- > 0;)
      at(i, j) = a[a0 + i] == b[b0 + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
  std::size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && a[a0 + i] == b[b0 + j]) {
      ops.push_back({' ', a0 + i++, b0 + j++});
    } else if (i < n && (j == m || at(i + 1, j) >= at(i, j + 1))) {
      ops.push_back({'-', a0 + i++, b0 + j});
    } else {
      ops.push_back({'+', a0 + i, b0 + j++});
    }
  }
}

std::string Range(std::size_t start, std::size_t count) {
  // An empty range names the line before it.
  return std::to_string(count == 0 ? start : start + 1) + "," + std::to_string(count);
}

void Write(std::string& out, char kind, const Line& line) {
  out += kind;
  out += line.text;
  out += '\n';
  if (!line.newline) out += "\\ No newline at end of file\n";
}

}  // namespace

std::string UnifiedDiff(const std::string& expected, const std::string& actual, const std::string& expectedName,
                        const std::string& actualName) {
  if (expected == actual) return {};
  const std::vector<Line> a = Lines(expected), b = Lines(actual);
  std::size_t head = 0;
  while (head < a.size() && head < b.size() && a[head] == b[head]) ++head;
  std::size_t tail = 0;
  while (tail < a.size() - head && tail < b.size() - head && a[a.size() - 1 - tail] == b[b.size() - 1 - tail]) ++tail;

  std::vector<Op> ops;
  for (std::size_t i = 0; i < head; ++i) ops.push_back({' ', i, i});
  Middle(a, b, head, a.size() - tail, head, b.size() - tail, ops);
  for (std::size_t k = tail; k-- > 0;) ops.push_back({' ', a.size() - 1 - k, b.size() - 1 - k});

  std::string out = "--- " + expectedName + "\n+++ " + actualName + "\n";
  std::size_t k = 0;
  while (k < ops.size()) {
    while (k < ops.size() && ops[k].kind == ' ') ++k;
    if (k == ops.size()) break;
    // A hunk: from kContext lines before this change to kContext after the
    // last change that lies within 2 * kContext of the one before it.
    const std::size_t begin = k >= kContext ? k - kContext : 0;
    std::size_t end = k;
    while (end < ops.size()) {
      std::size_t next = end;
      while (next < ops.size() && ops[next].kind != ' ') ++next;
      std::size_t same = next;
      while (same < ops.size() && ops[same].kind == ' ') ++same;
      end = next;
      if (same == ops.size() || same - next > 2 * kContext) break;
      end = same;
    }
    const std::size_t stop = std::min(ops.size(), end + kContext);
    std::size_t aCount = 0, bCount = 0;
    for (std::size_t i = begin; i < stop; ++i) {
      if (ops[i].kind != '+') ++aCount;
      if (ops[i].kind != '-') ++bCount;
    }
    out += "@@ -" + Range(ops[begin].a, aCount) + " +" + Range(ops[begin].b, bCount) + " @@\n";
    for (std::size_t i = begin; i < stop; ++i) Write(out, ops[i].kind, ops[i].kind == '+' ? b[ops[i].b] : a[ops[i].a]);
    k = stop;
  }
  return out;
}

}  // namespace zelk::run
