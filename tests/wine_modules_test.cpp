// The library beside other MinGW-built modules, as a real host process has
// them: GCC's shared unwinder, libgcc_s_dw2-1.dll (copied beside this
// program from the toolchain), loaded before or after the library. Every
// Lua error is a C++ throw inside the library; one its unwinder cannot
// follow ends the whole process.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "headless/host.h"
#include "tests/ace_codes.h"

namespace zelk::testing {
namespace {

using namespace zelk::headless;
using namespace zelk::codes;

constexpr const char* kSharedLibgcc = "libgcc_s_dw2-1.dll";

std::string BesideThisProgram(const std::string& name) {
  char path[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
  std::string folder(path, length);
  return folder.substr(0, folder.find_last_of("\\/") + 1) + name;
}

enum class Order { kLibgccFirst, kZelkFirst };

// One Lua error, raised from an instance whose "On Error" events are recorded.
struct ErrorCase {
  const char* name;
  void (*raise)(Instance& zelk);
  const char* report;
};

const ErrorCase kErrors[] = {
    {"LuaError", [](Instance& z) { z.Action(kRunSourceString, {Text("error('boom')")}); },
     "Error running string: [string \"error('boom')\"]:1: boom"},
    {"CallOfAMissingFunction", [](Instance& z) { z.Action(kCallFunction, {Text("missing")}); },
     "Error calling 'missing': attempt to call a nil value"},
    {"ErrorInsideOnFunction",
     [](Instance& z) {
       z.Action(kRegisterFunction, {Text("f"), Int(0)});
       z.OnEvent(kOnFunction, {Text("f")}, [&z] { z.Action(kRunSourceString, {Text("error('inner', 0)")}); });
       z.Action(kRunSourceString, {Text("function g() f() end")});
       z.Action(kCallFunction, {Text("g")});
     },
     "Error running string: inner"},
};

void PrintTo(const ErrorCase& error, std::ostream* out) { *out << error.name; }
void PrintTo(Order order, std::ostream* out) { *out << (order == Order::kLibgccFirst ? "libgcc first" : "zelk first"); }

class ForeignUnwinderTest : public ::testing::TestWithParam<std::tuple<Order, ErrorCase>> {
 protected:
  ~ForeignUnwinderTest() override {
    host.reset();
    if (libgcc != nullptr) FreeLibrary(libgcc);
  }

  void LoadLibgcc() {
    libgcc = LoadLibraryA(BesideThisProgram(kSharedLibgcc).c_str());
    ASSERT_NE(libgcc, nullptr) << "cannot load " << BesideThisProgram(kSharedLibgcc) << ": error " << GetLastError();
  }

  Instance& CreateInstance() {
    Instance& zelk = host->Create();
    zelk.OnEvent(kOnError, [this, &zelk] { errors.push_back(zelk.TextExpression(kErrorString)); });
    zelk.Action(kOpenAllLibraries);
    return zelk;
  }

  HMODULE libgcc = nullptr;
  std::optional<Host> host;
  std::vector<std::string> errors;
};

TEST_P(ForeignUnwinderTest, ErrorIsReportedAndTheInstanceWorksAfter) {
  const auto& [order, error] = GetParam();
  // The DLL pins itself once loaded: each order needs a process of its own,
  // as CTest gives every case.
  if (order == Order::kZelkFirst && GetModuleHandleA(kSharedLibgcc) != nullptr)
    GTEST_SKIP() << kSharedLibgcc << " was loaded by an earlier case of this process";
  if (order == Order::kLibgccFirst) LoadLibgcc();
  host.emplace();
  if (order == Order::kZelkFirst) LoadLibgcc();
  ASSERT_NE(GetModuleHandleA(kSharedLibgcc), nullptr);

  Instance& zelk = CreateInstance();
  error.raise(zelk);
  EXPECT_EQ(errors, std::vector<std::string>{error.report});

  zelk.Action(kRunSourceString, {Text("function twice(x) return 2 * x end")});
  zelk.Action(kPushNumericParameter, {Float(21)});
  zelk.Action(kCallFunction, {Text("twice")});
  EXPECT_EQ(zelk.FloatExpression(kNumericReturn, {Int(1)}), 42.0f);
  EXPECT_EQ(errors.size(), 1u);
  for (const std::string& fault : host->faults()) ADD_FAILURE() << "host fault: " << fault;
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Order, ErrorCase>>& test) {
  const auto& [order, error] = test.param;
  return std::string(order == Order::kLibgccFirst ? "LibgccFirst_" : "ZelkFirst_") + error.name;
}

INSTANTIATE_TEST_SUITE_P(BothOrders, ForeignUnwinderTest,
                         ::testing::Combine(::testing::Values(Order::kLibgccFirst, Order::kZelkFirst),
                                            ::testing::ValuesIn(kErrors)),
                         CaseName);

}  // namespace
}  // namespace zelk::testing
