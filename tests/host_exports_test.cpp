// The library as the host sees it: general queries, the run-info block, the
// info blocks and the registrations, all through the exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "headless/host.h"
#include "platform/calling_convention.h"

using namespace zelk::headless;

namespace {

using InfoFn = Word (ZELK_CALL*)(void*, Word);
using GetInfosFn = Word (ZELK_CALL*)(Word);

// Holds a host but creates no instance: the tests fetch exports by name and call them directly, so
// what they see is the library's plain answers.
class ExportsTest : public ::testing::Test {
 protected:
  // The message is built only when the check fails, so front() is not called on an empty list.
  void TearDown() override { EXPECT_TRUE(host.faults().empty()) << host.faults().front(); }

  // Copies one info entry. The export returns the address of the entry's third word as a number,
  // so the start lies two words before it. Word 4 holds the parameter count n, and the entry has 5
  // + 2n words: 7 for one parameter, 9 for two. The code must be a registered one, since for
  // others the export returns 0 and there is nothing to read.
  std::vector<std::uint16_t> Entry(const char* exportName, Word code) {
    auto* word2 = reinterpret_cast<const std::uint16_t*>(host.Export<InfoFn>(exportName)(nullptr, code));
    const std::uint16_t* start = word2 - 2;
    std::size_t n = start[4];
    // Two pointers cannot be elements of this vector, so the braces pick the constructor that
    // copies a range.
    return {start, start + 5 + 2 * n};
  }

  Host host;
};

TEST_F(ExportsTest, GetInfosAnswersEveryQuery) {
  // Indexed by the query number, so the order of the values matters.
  const Word expected[] = {768, 0, 256, 0, 0, 0, 2, 247, 0};
  auto getInfos = host.Export<GetInfosFn>("GetInfos");
  for (Word query = 0; query <= 8; ++query) EXPECT_EQ(getInfos(query), expected[query]) << "query " << query;
  // A query far outside the list is answered with 0 as well.
  EXPECT_EQ(getInfos(1000), 0);
}

TEST_F(ExportsTest, RunInfoBlockFieldByField) {
  const RunInfo& info = host.runInfo();
  EXPECT_EQ(info.returned, 1);
  EXPECT_EQ(info.conditionCount, 2);
  EXPECT_EQ(info.actionCount, 28);
  EXPECT_EQ(info.expressionCount, 15);
  EXPECT_EQ(info.editDataSize, 20);
  EXPECT_EQ(info.objectFlags, 0x6008u);
  EXPECT_EQ(info.priority, 100);
  EXPECT_EQ(info.untouched, 0xAB) << "byte 25 belongs to the host";
  EXPECT_EQ(info.reserved, 0);
  EXPECT_EQ(std::memcmp(info.identifier, "KLEZ", 4), 0);
  // The bytes K, L, E, Z lie in memory in that order. On a little-endian machine K (0x4B) becomes
  // the lowest byte and Z (0x5A) the highest, which gives 0x5A454C4B. The copy avoids reading the
  // bytes through a pointer of another type.
  std::uint32_t fourcc;
  std::memcpy(&fourcc, info.identifier, 4);
  EXPECT_EQ(fourcc, 0x5A454C4Bu) << "reads as ZELK";
  EXPECT_EQ(info.version, 1);
  EXPECT_EQ(host.dataSize(), 328);
}

TEST_F(ExportsTest, JumpTablesHoldEveryHandlerAndEndInNull) {
  const RunInfo& info = host.runInfo();
  struct Table {
    const void* const* handlers;
    int count;
  };
  for (Table t : {Table{info.conditions, info.conditionCount}, Table{info.actions, info.actionCount},
                  Table{info.expressions, info.expressionCount}}) {
    for (int i = 0; i < t.count; ++i) EXPECT_NE(t.handlers[i], nullptr) << i;
    // Each table has one slot more than its count, and that last slot is the null.
    EXPECT_EQ(t.handlers[t.count], nullptr);
  }
}

TEST_F(ExportsTest, InfoEntriesWordForWord) {
  // The first two words are a base plus ten times the code, and the third is the code itself:
  // expression 12 gives 27120, action 19 gives 25190. After the count in word 4 come n words and
  // then n more, as with 45, 22 and 25191, 25192 for action 19.
  EXPECT_EQ(Entry("GetExpressionInfos", 12), (std::vector<std::uint16_t>{27120, 27120, 12, 0, 1, 1, 0}));
  EXPECT_EQ(Entry("GetActionInfos", 0), (std::vector<std::uint16_t>{25000, 25000, 0, 0, 1, 45, 25001}));
  EXPECT_EQ(Entry("GetActionInfos", 19),
            (std::vector<std::uint16_t>{25190, 25190, 19, 0, 2, 45, 22, 25191, 25192}));
  EXPECT_EQ(Entry("GetConditionInfos", 1), (std::vector<std::uint16_t>{26010, 26010, 1, 0, 1, 45, 26011}));
  EXPECT_EQ(Entry("GetExpressionInfos", 0), (std::vector<std::uint16_t>{27000, 27000, 0, 1, 0}));
}

TEST_F(ExportsTest, ActionInfoOffsetsStepByEntrySize) {
  auto infos = host.Export<InfoFn>("GetActionInfos");
  // Two words are 4 bytes, so this is the start of entry 0.
  auto base = static_cast<std::uintptr_t>(infos(nullptr, 0)) - 4;
  // Entry 0 has one parameter and takes 7 words, or 14 bytes; the third word of entry 1 is 4 bytes
  // further, at 18.
  EXPECT_EQ(static_cast<std::uintptr_t>(infos(nullptr, 1)), base + 18);
  auto* second = reinterpret_cast<const std::uint16_t*>(base + 14);
  EXPECT_EQ(second[0], 25010);
  EXPECT_EQ(second[1], 25010);
  // Action 9 follows eight one-parameter entries and one without.
  EXPECT_EQ(static_cast<std::uintptr_t>(infos(nullptr, 10)), base + 9 * 14 + 10 + 4);
}

TEST_F(ExportsTest, UnregisteredCodesFindNoEntry) {
  // Action codes run from 0 to 27, so 28 is the first one past the end; the next line tries one
  // below the start.
  EXPECT_EQ(host.Export<InfoFn>("GetActionInfos")(nullptr, 28), 0);
  EXPECT_EQ(host.Export<InfoFn>("GetConditionInfos")(nullptr, -1), 0);
}

TEST_F(ExportsTest, FixedAnswersOfTheRunTimeExports) {
  using Fn1 = Word (ZELK_CALL*)(void*);
  using Fn2 = Word (ZELK_CALL*)(void*, Word);
  // The calls in this test pass null for the pointer arguments, so these exports have to answer
  // without reading through them.
  EXPECT_EQ(host.Export<Fn2>("Initialize")(nullptr, 0), 0);
  EXPECT_EQ(host.Export<Fn1>("Free")(nullptr), 0);
  EXPECT_EQ(host.Export<void* (ZELK_CALL*)()>("GetDependencies")(), nullptr);
  EXPECT_EQ(host.Export<Fn1>("HandleRunObject")(nullptr), 1);
  for (const char* name : {"DisplayRunObject", "PauseRunObject", "ContinueRunObject"})
    EXPECT_EQ(host.Export<Fn1>(name)(nullptr), 0) << name;
  auto* tree = host.Export<const std::uint16_t* (ZELK_CALL*)(void*)>("GetDebugTree")(nullptr);
  // Must hold before the first word is read.
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree[0], 0xFFFF);
  // These are only looked up, not called, so the test fixes their presence and says nothing of
  // what they return.
  for (const char* name : {"StartApp", "EndApp", "StartFrame", "EndFrame", "GetDebugItem", "EditDebugItem"})
    EXPECT_NE(host.Symbol(name), nullptr) << name;
}

}  // namespace
