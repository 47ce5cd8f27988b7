// The unified diff that --expect prints.
#include <gtest/gtest.h>

#include <string>

#include "tools/diff.h"

namespace zelk::run {
namespace {

// The labels are fixed, so every diff expected below that is not empty opens with "--- want" and
// "+++ got".
std::string Diff(const std::string& a, const std::string& b) { return UnifiedDiff(a, b, "want", "got"); }

// Both ends are included: Numbers(4, 17) gives 14 lines, each with its newline.
std::string Numbers(int from, int to) {
  std::string text;
  for (int i = from; i <= to; ++i) text += std::to_string(i) + "\n";
  return text;
}

// Equal texts give no header lines either, so an empty result means no difference.
TEST(UnifiedDiff, IsEmptyForEqualTexts) {
  EXPECT_EQ(Diff("", ""), "");
  EXPECT_EQ(Diff("a\nb\n", "a\nb\n"), "");
}

struct DiffCase {
  const char* name;
  std::string expected, actual, diff;
};

TEST(UnifiedDiff, WritesHunksWithThreeLinesOfContext) {
  const DiffCase cases[] = {
      {"a changed line", "a\nb\nc\n", "a\nB\nc\n", "--- want\n+++ got\n@@ -1,3 +1,3 @@\n a\n-b\n+B\n c\n"},
      {"a line added at the end", "a\n", "a\nb\n", "--- want\n+++ got\n@@ -1,1 +1,2 @@\n a\n+b\n"},
      {"everything from nothing", "", "x\n", "--- want\n+++ got\n@@ -0,0 +1,1 @@\n+x\n"},
      {"a line removed", "a\nb\nc\n", "a\nc\n", "--- want\n+++ got\n@@ -1,3 +1,2 @@\n a\n-b\n c\n"},
      {"far apart changes make two hunks", Numbers(1, 20), "1\n2\nX\n" + Numbers(4, 17) + "Y\n19\n20\n",
       "--- want\n+++ got\n@@ -1,6 +1,6 @@\n 1\n 2\n-3\n+X\n 4\n 5\n 6\n"
       "@@ -15,6 +15,6 @@\n 15\n 16\n 17\n-18\n+Y\n 19\n 20\n"},
      {"near changes share a hunk", Numbers(1, 10), "1\nX\n" + Numbers(3, 7) + "Y\n9\n10\n",
       "--- want\n+++ got\n@@ -1,10 +1,10 @@\n 1\n-2\n+X\n 3\n 4\n 5\n 6\n 7\n-8\n+Y\n 9\n 10\n"},
      {"a missing last newline", "a\n", "a", "--- want\n+++ got\n@@ -1,1 +1,1 @@\n-a\n+a\n\\ No newline at end of file\n"},
  };
  for (const DiffCase& c : cases) EXPECT_EQ(Diff(c.expected, c.actual), c.diff) << c.name;
}

}  // namespace
}  // namespace zelk::run
