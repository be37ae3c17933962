// How the option tables read a command line's shape, shown on serving's table: the forms of a
// value, flags, the help's names, and which of several faults is the one reported.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sim/relay_options.h"
#include "sim/serve_options.h"

namespace {

TEST(OptionTable, ShapesOfACommandLine) {
  struct Case {
    std::vector<std::string> args;
    ParseOutcome outcome;
    const char* says;  // in the error; "" for none
  } cases[] = {
      {{"-h"}, ParseOutcome::kHelp, ""},
      {{"--help", "--sim", "six"}, ParseOutcome::kHelp, ""},  // nothing after --help is read
      {{"--frobnicate", "--help"}, ParseOutcome::kHelp, ""},
      {{"--sim", "six", "--help"}, ParseOutcome::kError, "'six'"},  // what comes before is
      {{"--log=", "--demo"}, ParseOutcome::kError, "bad value for --log: ''"},
      {{"--sim", "--demo"}, ParseOutcome::kError, "bad value for --sim: '--demo'"},
      {{"--log", "-"}, ParseOutcome::kRun, ""},
      {{"--set=0x34F=1", "--reply=-1"}, ParseOutcome::kError, "'-1'"},
      {{"--demo=true"}, ParseOutcome::kError, "option --demo takes no value"},
      {{"--help=1"}, ParseOutcome::kError, "option --help takes no value"},
      {{"--demo", "--log"}, ParseOutcome::kError, "option --log needs a value"},
      {{"-x"}, ParseOutcome::kError, "unknown argument '-x'"},
      {{"--demo", "--"}, ParseOutcome::kError, "unknown argument '--'"},
      {{"--Demo"}, ParseOutcome::kError, "unknown argument '--Demo'"},
      {{"--dem"}, ParseOutcome::kError, "unknown argument '--dem'"},  // no abbreviations
  };
  for (const Case& c : cases) {
    std::string line;
    for (const std::string& a : c.args) line += a + " ";
    SCOPED_TRACE(line);
    SimOptions o;
    std::string error;
    EXPECT_EQ(ParseSimOptions(c.args, o, error), c.outcome) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
}

// The relay's --rate reads numbers as serving's --rate does, with the relay's message.
TEST(OptionTable, RelayOptions) {
  RelayOptions o;
  std::string error;
  ASSERT_EQ(ParseRelayOptions({"--listen", "0.0.0.0:5000", "--rate=0x10", "--class", "FS98MAIN",
                               "--allow", "10.0.0.0/8", "--key-file", "k", "--allow-writes"},
                              o, error),
            ParseOutcome::kRun)
      << error;
  EXPECT_EQ(o.listen.host, "0.0.0.0");
  EXPECT_EQ(o.listen.port, 5000);
  EXPECT_EQ(o.rate_hz, 16);
  EXPECT_EQ(o.window_class, "FS98MAIN");
  EXPECT_EQ(o.allow, std::vector<std::string>{"10.0.0.0/8"});
  EXPECT_EQ(o.key_file, "k");
  EXPECT_TRUE(o.allow_writes);
  EXPECT_EQ(ParseRelayOptions({"--listen", "::1"}, o, error), ParseOutcome::kError);
  EXPECT_EQ(error, "bad value for --listen: '::1' (expected ADDR:PORT)");
  EXPECT_EQ(ParseRelayOptions({"--listen", "h:1", "--rate", "1001"}, o, error),
            ParseOutcome::kError);
  EXPECT_EQ(error, "bad value for --rate: '1001' (expected 1 to 1000 Hz)");
  EXPECT_EQ(ParseRelayOptions({"--listen", "h:1", "--demo"}, o, error), ParseOutcome::kError);
  EXPECT_EQ(error, "unknown argument '--demo'");
  EXPECT_EQ(o.window_class, "FS98MAIN");  // untouched by the refused lines
}

}  // namespace
