#include "install/prompt.h"
#include "config/repo.h"
#include "install/prompt_internal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sstream>

namespace nuv::install {

using config::expandHome;
namespace {

TEST(ReadLineTest, SuccessiveCallsReadSuccessiveTrimmedLines) {
  std::istringstream in("  yes \r\n\n\tsecond line\nlast");
  EXPECT_EQ(readLine(in), "yes");
  EXPECT_EQ(readLine(in), "");
  EXPECT_EQ(readLine(in), "second line");
  EXPECT_EQ(readLine(in), "last");
  EXPECT_EQ(readLine(in), "");
  EXPECT_EQ(readLine(in), "");
}

TEST(ReadLineTest, LineLimitIs64KiB) {
  std::string longest(64 * 1024 - 1, 'a');
  std::istringstream ok(longest + "\nnext\n");
  EXPECT_EQ(readLine(ok), longest);
  EXPECT_EQ(readLine(ok), "next");

  // One byte more: the scanner gives up for good.
  std::istringstream too_long(longest + "b\nnext\n");
  EXPECT_EQ(readLine(too_long), "");
  EXPECT_EQ(readLine(too_long), "");
}

TEST(ExpandHomeTest, Table) {
  struct Case {
    const char *in, *want;
  };
  for (const Case& c :
       {Case{"~", "/home/u"}, Case{"~/a/../b", "/home/u/b"}, Case{"~//x/", "/home/u/x"}, Case{"~/", "/home/u"},
        Case{"~x", "~x"}, Case{"~user/x", "~user/x"}, Case{"/abs", "/abs"}, Case{"rel/~", "rel/~"}, Case{"", ""}}) {
    EXPECT_EQ(expandHome(c.in, "/home/u"), c.want) << c.in;
  }
}

// Standard input from /dev/null is a character device but not a terminal.
TEST(IsTTYTest, DevNullIsNotATerminal) {
  int saved = dup(0);
  int null = open("/dev/null", O_RDONLY);
  ASSERT_GE(null, 0);
  dup2(null, 0);
  bool tty = isTTY();
  dup2(saved, 0);
  close(null);
  close(saved);
  EXPECT_FALSE(tty);
}

}  // namespace
}  // namespace nuv::install
