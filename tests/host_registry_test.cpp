// All 42 registrations, in order, as the editor and the run-time see them:
// display texts, flags and parameter codes through the exports.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "headless/host.h"
#include "platform/calling_convention.h"

using namespace zelk::headless;

namespace {

// Checks the extension's registration tables against a fixed copy kept here. Each row's position
// is its expected index, and the ids are computed from that position, so a row inserted in the
// middle shifts the ids of the rows after it. Both tests walk the three kinds: one reads the info
// exports as runs of 16-bit words, the other asks the string exports for the display texts.
struct Entry {
  const char* text;
  std::uint16_t flags;
  std::vector<std::uint16_t> params;
};

const Entry kConditions[] = {
    {"%o: On Error", 0, {}},
    {"%o: On Function %0", 0, {45}},
};

// Row 19, "Register MMF Function", shows the layout: its id is 25000 + 10 * 19 = 25190, and its
// two parameters take the title ids 25191 and 25192.
const Entry kActions[] = {
    {"Run Source File %0", 0, {45}},
    {"Run Source String %0", 0, {45}},
    {"Push Numeric Paramter: %0", 0, {22}},
    {"Push String Parameter: %0", 0, {45}},
    {"Push Boolean Parameter: %0", 0, {22}},
    {"Call Function: %0", 0, {45}},
    {"Push Numeric Return Value: %0", 0, {22}},
    {"Push String Return Value: %0", 0, {45}},
    {"Push Boolean Return Value: %0", 0, {22}},
    {"Open All Libraries", 0, {}},
    {"Open Base", 0, {}},
    {"Open 'package'", 0, {}},
    {"Open 'table'", 0, {}},
    {"Open 'io'", 0, {}},
    {"Open 'os'", 0, {}},
    {"Open 'string'", 0, {}},
    {"Open 'math'", 0, {}},
    {"Open 'debug'", 0, {}},
    {"Open 'bit'", 0, {}},
    {"Register MMF Function %0 with %1 params", 0, {45, 22}},
    {"Set Numeric Variable %0 to %1", 0, {45, 22}},
    {"Set String Variable %0 to %1", 0, {45, 45}},
    {"Set Boolean Variable %0 to %1", 0, {45, 22}},
    {"Export Object %0 with ID %1", 0, {1, 22}},
    {"Set Local Storage Value %0 = %1", 0, {22, 22}},
    {"Set Local Storage String %0 = %1", 0, {22, 45}},
    {"Set Script Time Limit %0", 0, {22}},
    {"Run Source String Named %0: %1", 0, {45, 45}},
};

// The texts stop at the opening parenthesis. Flag 1 goes with the names that end in $, flag 0 with
// the others.
const Entry kExpressions[] = {
    {"ErrorString$(", 1, {}},        {"LF_NumericReturn(", 0, {1}}, {"LF_StringReturn$(", 1, {1}},
    {"LF_BooleanReturn(", 0, {1}},   {"LF_ReturnCount(", 0, {}},    {"MF_NumericParam(", 0, {1}},
    {"MF_StringParam$(", 1, {1}},    {"MF_BooleanParam(", 0, {1}},  {"MF_ParamCount(", 0, {}},
    {"NumericVar(", 0, {3}},         {"StringVar$(", 1, {3}},       {"BooleanVar(", 0, {3}},
    {"LocalVal(", 0, {1}},           {"LocalStr$(", 1, {1}},          {"ErrorDetail$(", 1, {}},
};

struct Kind {
  const char* name;
  const char* infos;
  const char* string;
  // Id of entry 0. Entries are 10 ids apart, which leaves nine ids after each one for parameter
  // titles.
  std::uint16_t base;
  bool titled;  // conditions and actions carry title ids
  const Entry* entries;
  std::size_t count;
};

const Kind kKinds[] = {
    {"condition", "GetConditionInfos", "GetConditionString", 26000, true, kConditions, std::size(kConditions)},
    {"action", "GetActionInfos", "GetActionString", 25000, true, kActions, std::size(kActions)},
    {"expression", "GetExpressionInfos", "GetExpressionString", 27000, false, kExpressions, std::size(kExpressions)},
};

using InfosFn = Word (ZELK_CALL*)(void*, Word);
using StringFn = void (ZELK_CALL*)(void*, Word, char*, Word);

// Builds the words one entry should occupy: the id twice, the index, the flags, the parameter
// count, the parameter codes, then one further word per parameter. Condition 1 gives 26010, 26010,
// 1, 0, 1, 45, 26011.
std::vector<std::uint16_t> ExpectedWords(const Kind& kind, std::size_t i) {
  const Entry& e = kind.entries[i];
  auto id = static_cast<std::uint16_t>(kind.base + 10 * i);
  std::vector<std::uint16_t> words{id, id, static_cast<std::uint16_t>(i), e.flags,
                                   static_cast<std::uint16_t>(e.params.size())};
  words.insert(words.end(), e.params.begin(), e.params.end());
  // Expressions have this trailing word for each parameter too, but it is 0 there instead of a
  // title id.
  for (std::size_t k = 0; k < e.params.size(); ++k)
    words.push_back(kind.titled ? static_cast<std::uint16_t>(id + 1 + k) : 0);
  return words;
}

TEST(RegistryTest, EveryEntryInOrderThroughTheInfoBlocks) {
  Host host;
  for (const Kind& kind : kKinds) {
    auto infos = host.Export<InfosFn>(kind.infos);
    // The block is contiguous: each entry starts where the one before ended.
    const auto* next = reinterpret_cast<const std::uint16_t*>(infos(nullptr, 0)) - 2;
    for (std::size_t i = 0; i < kind.count; ++i) {
      // The export's result points at the third word, the index, so stepping back two words
      // reaches the first id.
      const auto* start = reinterpret_cast<const std::uint16_t*>(infos(nullptr, static_cast<Word>(i))) - 2;
      EXPECT_EQ(start, next) << kind.name << " " << i;
      std::vector<std::uint16_t> expected = ExpectedWords(kind, i);
      // The length read comes from the expected row, not from the block. A wrong parameter count
      // therefore shows up as differing words here.
      EXPECT_EQ(std::vector<std::uint16_t>(start, start + expected.size()), expected) << kind.name << " " << i;
      next = start + expected.size();
    }
  }
  EXPECT_EQ(host.runInfo().conditionCount, std::size(kConditions));
  EXPECT_EQ(host.runInfo().actionCount, std::size(kActions));
  EXPECT_EQ(host.runInfo().expressionCount, std::size(kExpressions));
}

TEST(RegistryTest, EveryDisplayTextThroughTheEditor) {
  Host host;
  for (const Kind& kind : kKinds) {
    auto string = host.Export<StringFn>(kind.string);
    for (std::size_t i = 0; i < kind.count; ++i) {
      char buffer[64];
      // With no zero byte left in the buffer beforehand, a match needs the export to write both
      // the text and its terminator.
      std::memset(buffer, 'x', sizeof buffer);
      string(nullptr, static_cast<Word>(i), buffer, sizeof buffer);
      EXPECT_STREQ(buffer, kind.entries[i].text) << kind.name << " " << i;
    }
  }
}

}  // namespace
