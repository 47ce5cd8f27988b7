// The headless host offers only the routines of the host's interface: every
// other slot of its routine table is a trap, so an extension that calls one
// fails the test that made it.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "headless/host.h"
#include "platform/calling_convention.h"

namespace {

using namespace zelk::headless;

constexpr std::size_t kOffered[] = {864, 872, 876, 880, 928, 1016, 1020};

bool Offered(std::size_t byte) {
  for (std::size_t offered : kOffered)
    if (offered == byte) return true;
  return false;
}

TEST(HostInterface, EverySlotBeyondTheInterfaceIsATrap) {
  Host host;
  Instance& instance = host.Create();
  std::size_t traps = 0;
  for (std::size_t byte = run_header_layout::kRoutines; byte < run_header_layout::kSize; byte += 4) {
    if (Offered(byte)) continue;
    auto routine = Peek<Word(ZELK_CALL*)(void*)>(host.runHeader(), byte);
    ASSERT_NE(routine, nullptr) << "byte " << byte;
    routine(instance.record());
    ++traps;
    ASSERT_EQ(host.faults().size(), traps) << "byte " << byte;
    EXPECT_NE(host.faults().back().find("byte " + std::to_string(byte) + " "), std::string::npos)
        << host.faults().back();
  }
  EXPECT_EQ(traps, (run_header_layout::kSize - run_header_layout::kRoutines) / 4 - std::size(kOffered));
}

// A buffer from routine 872 holds no zero byte until the extension writes one.
TEST(HostInterface, TextBuffersComeFilledWithJunk) {
  Host host;
  Instance& instance = host.Create();
  auto newBuffer = Peek<char*(ZELK_CALL*)(void*, Word, Word)>(host.runHeader(), 872);
  char* buffer = newBuffer(instance.record(), 0, 16);
  ASSERT_NE(buffer, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_NE(buffer[i], '\0') << "byte " << i;
  EXPECT_TRUE(host.faults().empty());
}

}  // namespace
