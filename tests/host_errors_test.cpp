// "On Error" and "ErrorString$(" as an event sheet sees them, with one and
// with two instances.
#include <gtest/gtest.h>

#include "tests/host_fixture.h"

namespace zelk::testing {
namespace {

using ErrorsTest = HostTest;

// The text and the event count are separate things: the text is one record for the process, while
// raised() counts per instance. The tests below check them against each other.
TEST_F(ErrorsTest, ErrorStringIsEmptyBeforeAnyError) {
  EXPECT_EQ(LastError(), "");
  EXPECT_EQ(zelk.raised(kOnError), 0);
}

TEST_F(ErrorsTest, ReportRaisesOnErrorAtOnceAndTheTextStaysAfterSuccesses) {
  Run("x = = 1");
  EXPECT_EQ(zelk.raised(kOnError), 1);
  // Has to hold before errors[0] is read.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "Error loading string: Syntax error") << "the event reads the text while it runs";
  // Three actions that succeed, the last with an empty source. None may clear the text or raise
  // the event again.
  OpenAll();
  Run("y = 2");
  Run("");
  EXPECT_EQ(LastError(), "Error loading string: Syntax error");
  EXPECT_EQ(zelk.raised(kOnError), 1);
}

TEST_F(ErrorsTest, ErrorStringIsATextResultEvenInsideAnotherExpression) {
  Run("x = = 1");
  Result r = zelk.Expression(kErrorString);
  EXPECT_EQ(r.kind, Result::kText);
  // Only the top two bits are compared: bit 15 must be set and bit 14 clear, whatever the other
  // bits hold.
  EXPECT_EQ(zelk.flags() & 0xC000, 0x8000);
}

TEST_F(ErrorsTest, ReportInsideOnErrorNestsAndTheOuterEventReadsTheNewerText) {
  std::vector<std::string> outerAfterInner;
  int depth = 0;
  zelk.OnEvent(kOnError, [&] {
    // The failing file action raises the same event again while this one runs. The depth count
    // lets only the outer run start it, which stops the recursion after two events.
    if (++depth == 1) {
      zelk.Action(kRunSourceFile, {Text("no/such/file.lua")});
      // Read after the nested error, and the older text is not put back, so the outer event now
      // sees the file error.
      outerAfterInner.push_back(LastError());
    }
    --depth;
  });
  Run("x = = 1");
  EXPECT_EQ(zelk.raised(kOnError), 2);
  EXPECT_EQ(errors, (std::vector<std::string>{"Error loading string: Syntax error",
                                               "Error loading file 'no/such/file.lua': File not found"}));
  EXPECT_EQ(outerAfterInner, (std::vector<std::string>{"Error loading file 'no/such/file.lua': File not found"}));
}

TEST_F(ErrorsTest, TheNewestInstanceHearsErrorsUntilItIsDestroyed) {
  Instance& newer = host.Create();
  std::vector<std::string> newerErrors;
  newer.OnEvent(kOnError, [&] { newerErrors.push_back(newer.TextExpression(kErrorString)); });

  Run("x = = 1");  // an action of the older instance
  // The error is heard by the newest instance, not by the one whose action failed.
  EXPECT_EQ(zelk.raised(kOnError), 0);
  EXPECT_EQ(newerErrors, (std::vector<std::string>{"Error loading string: Syntax error"}));
  EXPECT_EQ(LastError(), newer.TextExpression(kErrorString)) << "one record for the process";

  host.Destroy(newer);
  Run("y = = 2");
  EXPECT_EQ(zelk.raised(kOnError), 1);
  // One entry only: the first error never reached this instance, and the second came after the
  // newer one was gone.
  EXPECT_EQ(errors, (std::vector<std::string>{"Error loading string: Syntax error"}));
}

TEST_F(ErrorsTest, DestroyingAnOlderInstanceKeepsTheNewestCurrent) {
  Instance& middle = host.Create();
  Instance& newest = host.Create();
  // Destroying an instance that is not current must leave the current one alone. When the newest
  // goes too, the turn has to pass over the destroyed middle one to the oldest.
  host.Destroy(middle);
  Run("x = = 1");
  EXPECT_EQ(newest.raised(kOnError), 1);
  host.Destroy(newest);
  Run("x = = 1");
  EXPECT_EQ(zelk.raised(kOnError), 1);
}

TEST_F(ErrorsTest, InstancesKeepTheirOwnLuaStates) {
  Instance& other = host.Create();
  OpenAll();
  other.Action(kOpenAllLibraries);
  Run("shared = 1");
  // The assert needs the base library in this state too, which is why both instances open their
  // libraries.
  other.Action(kRunSourceString, {Text("assert(shared == nil, 'states are apart')")});
  EXPECT_TRUE(errors.empty());
  // Errors go to the newest instance, so a failed assert would show in this count rather than in
  // the older instance's list.
  EXPECT_EQ(other.raised(kOnError), 0);
}

}  // namespace
}  // namespace zelk::testing

namespace zelk::testing {
namespace {

// Each host loads the library afresh, as each run of an application does.
TEST(ReloadTest, ANewHostStartsWithNoErrorAndNoInstance) {
  {
    // The inner scope ends this host before the second one starts, so the empty text below is that
    // of a fresh start.
    Host first;
    Instance& zelk = first.Create();
    zelk.Action(kRunSourceString, {Text("x = = 1")});
    // Proves that there was a text which could have been carried over.
    EXPECT_EQ(zelk.TextExpression(kErrorString), "Error loading string: Syntax error");
  }
  Host second;
  Instance& zelk = second.Create();
  EXPECT_EQ(zelk.TextExpression(kErrorString), "");
  EXPECT_TRUE(second.faults().empty());
}

}  // namespace
}  // namespace zelk::testing
