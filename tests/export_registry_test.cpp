// The export registry's own table: many IDs that crowd the same slots,
// growth, and unbinding, checked against a plain map.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <map>
#include <vector>

#include "context/export_registry.h"

namespace zelk {
namespace {

HostObjectRecord* Record(std::uintptr_t n) { return reinterpret_cast<HostObjectRecord*>(n * 16); }

// Every ID of `expected` is found with its object, and `absent` ones are not.
void ExpectSame(const ExportRegistry& registry, const std::map<std::int32_t, HostObjectRecord*>& expected,
                const std::vector<std::int32_t>& absent) {
  for (auto [id, object] : expected) {
    HostObjectRecord* found = Record(999);
    ASSERT_TRUE(registry.Find(id, &found)) << "ID " << id;
    EXPECT_EQ(found, object) << "ID " << id;
  }
  for (std::int32_t id : absent) {
    HostObjectRecord* found = nullptr;
    EXPECT_FALSE(registry.Find(id, &found)) << "ID " << id;
  }
}

TEST(ExportRegistryTable, AnEmptyRegistryFindsNothing) {
  ExportRegistry registry;
  ExpectSame(registry, {}, {0, 1, -1, INT_MIN, INT_MAX});
}

// IDs spaced by powers of two land on few home slots; the table grows
// through several sizes on the way.
TEST(ExportRegistryTable, CrowdedIdsAreEachFoundThroughGrowth) {
  ExportRegistry registry;
  std::map<std::int32_t, HostObjectRecord*> expected;
  std::vector<std::int32_t> ids = {0, -1, INT_MIN, INT_MAX, 1};
  for (std::int32_t i = 1; i < 600; ++i) ids.push_back(i << 16), ids.push_back(-i * 4096), ids.push_back(i * 7);
  std::uintptr_t n = 1;
  for (std::int32_t id : ids) {
    registry.Bind(id, Record(n));
    expected.try_emplace(id, Record(n));
    ++n;
  }
  ExpectSame(registry, expected, {2, 3, 5, -2, 1 << 30 | 1});
}

// The first object of an ID holds; a null object is bound, not absent.
TEST(ExportRegistryTable, FirstBindingHoldsAndNullIsBound) {
  ExportRegistry registry;
  registry.Bind(3, Record(1));
  registry.Bind(3, Record(2));
  registry.Bind(4, nullptr);
  registry.Bind(4, Record(3));
  ExpectSame(registry, {{3, Record(1)}, {4, nullptr}}, {5});
}

// Unbinding one record removes every ID bound to it and no other, probe
// chains through the removed slots included; its IDs may be bound again.
// Run over neighbouring IDs and over IDs that crowd a few home slots.
TEST(ExportRegistryTable, ForgetUnbindsOnlyThatRecord) {
  std::vector<std::int32_t> neighbours, crowded;
  for (std::int32_t id = -300; id < 300; ++id) neighbours.push_back(id);
  for (std::int32_t i = -300; i < 300; ++i) crowded.push_back(i * 65536);
  for (const auto& ids : {neighbours, crowded}) {
    ExportRegistry registry;
    std::map<std::int32_t, HostObjectRecord*> expected;
    std::vector<std::int32_t> gone;
    std::uintptr_t n = 1000;
    for (std::int32_t id : ids) {
      HostObjectRecord* object = id % 3 == 0 ? Record(7) : Record(n++);
      registry.Bind(id, object);
      if (object == Record(7)) gone.push_back(id);
      else expected[id] = object;
    }
    registry.Forget(Record(7));
    ExpectSame(registry, expected, gone);
    registry.Bind(gone.front(), Record(8));
    expected[gone.front()] = Record(8);
    ExpectSame(registry, expected, {gone.back()});
  }
}

}  // namespace
}  // namespace zelk
