/*
 * Runs command lines through ParseSimOptions and console lines through ParseSimCommand and
 * ApplySimCommand, and compares what comes out. Good lines are judged by the fields they leave in
 * the options. Bad ones are judged by a fragment of the error text and by the output argument,
 * which must keep what it held before the call. The tables build fresh options for each row, so no
 * row depends on another. A console command takes two steps: parsing only fills in a SimCommand,
 * and the data area or the faults change when that command is applied.
 */
#include "sim/commands.h"
#include "sim/serve_options.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

// Cuts at white space only and knows no shell quoting. The single quotes in a row such as
// --connect 'a;b':5 therefore reach the parser as characters of the value, and an empty argument
// cannot be written in such a line.
std::vector<std::string> Split(const std::string& line) {
  std::istringstream in(line);
  std::vector<std::string> out;
  for (std::string w; in >> w;) out.push_back(w);
  return out;
}

// An empty command line is a valid run: no source is chosen, and the mode stays kNone instead of
// being reported as missing.
TEST(SimOptions, DefaultsServeUipcmainAsFs2002) {
  SimOptions o;
  std::string error;
  ASSERT_EQ(ParseSimOptions({}, o, error), ParseOutcome::kRun);
  EXPECT_EQ(o.window_class, "UIPCMAIN");
  EXPECT_EQ(o.simulator_code, 6);
  EXPECT_EQ(o.interface_version, 0x19980005u);
  EXPECT_EQ(o.mode, SourceMode::kNone);
  EXPECT_FALSE(o.faults.reply || o.faults.exit_after || o.faults.no_answer_after);
}

// One options object takes three lines that name different sources. Two sources on one line are
// refused, so the later lines pass only if the mode left by the earlier one does not count against
// them.
TEST(SimOptions, GoodCommandLines) {
  SimOptions o;
  std::string error;
  ASSERT_EQ(ParseSimOptions(Split("--class FS98MAIN --sim 7 --interface-version 19980004 "
                                  "--reply 0 --delay-ms=2500 --corrupt-id --corrupt-terminator "
                                  "--no-answer-after 3 --exit-after 2 --log - "
                                  "--replay a.rec --speed 2.5 --loop"),
                            o, error),
            ParseOutcome::kRun)
      << error;
  EXPECT_EQ(o.window_class, "FS98MAIN");
  EXPECT_EQ(o.simulator_code, 7);
  // The digits are read as hexadecimal even without a prefix; taken as decimal, 19980004 would be
  // 0x130DEE4.
  EXPECT_EQ(o.interface_version, 0x19980004u);
  EXPECT_EQ(o.faults.reply, 0u);
  EXPECT_EQ(o.faults.delay_ms, 2500u);
  EXPECT_TRUE(o.faults.corrupt_id && o.faults.corrupt_terminator);
  EXPECT_EQ(o.faults.no_answer_after, 3u);
  EXPECT_EQ(o.faults.exit_after, 2u);
  EXPECT_EQ(o.log_path, "-");
  EXPECT_EQ(o.mode, SourceMode::kReplay);
  EXPECT_EQ(o.replay_path, "a.rec");
  EXPECT_DOUBLE_EQ(o.speed, 2.5);
  EXPECT_TRUE(o.loop);

  // The 0x prefix is accepted as well, and the value has its top bit set: it is beyond a signed
  // 32-bit integer, so the version has to be parsed and kept unsigned.
  ASSERT_EQ(ParseSimOptions(Split("--interface-version 0x80000000 --flightgear 5500"), o, error),
            ParseOutcome::kRun);
  EXPECT_EQ(o.interface_version, 0x80000000u);
  EXPECT_EQ(o.mode, SourceMode::kFlightGear);
  EXPECT_EQ(o.flightgear_port, 5500);

  ASSERT_EQ(ParseSimOptions(Split("--connect [fe80::1]:8000 --rate 30 --key-file k "
                                  "--listen 0.0.0.0:0 --allow 192.168.1.0/24 --allow 10.0.0.9 "
                                  "--allow-writes"),
                            o, error),
            ParseOutcome::kRun)
      << error;
  EXPECT_EQ(o.mode, SourceMode::kConnect);
  // The brackets only separate the colons of an IPv6 address from the one before the port; they
  // are not part of the stored host.
  EXPECT_EQ(o.net.connect.host, "fe80::1");
  EXPECT_EQ(o.net.connect.port, 8000);
  EXPECT_EQ(o.net.rate_hz, 30);
  EXPECT_EQ(o.net.key_file, "k");
  EXPECT_EQ(o.net.listen.host, "0.0.0.0");
  // Port 0 is accepted for listening, while --connect h:0 is refused in the table of bad lines
  // below.
  EXPECT_EQ(o.net.listen.port, 0);
  // A repeated --allow adds to the list in the order of the line; it does not replace the earlier
  // entry.
  EXPECT_EQ(o.net.allow, (std::vector<std::string>{"192.168.1.0/24", "10.0.0.9"}));
  EXPECT_TRUE(o.net.allow_writes);
  EXPECT_EQ(ParseSimOptions(Split("--demo --help"), o, error), ParseOutcome::kHelp);
  EXPECT_EQ(ParseSimOptions(Split("--demo --version"), o, error), ParseOutcome::kVersion);
}

// --set: OFFSET=VALUE[:WIDTH], width by default the smallest that holds the value.
TEST(SimOptions, SetWidthsAndValues) {
  // Offsets and values may be decimal or hexadecimal: 848 is 0x0350. Without a width, 0x18 takes
  // one byte, 0x1234 two and 0x12345678 four, while a negative value takes four even if it would
  // fit in fewer. It is kept as two's complement cut to the width with the bits above clear, so -5
  // is 0xFFFFFFFB in four bytes and 0xFB in one. The last row ends exactly on the area's last
  // byte, 0xFFFF.
  struct Case {
    const char* arg;
    std::uint32_t offset;
    std::uint64_t value;
    int width;
  } cases[] = {
      {"0x034F=0x18", 0x034F, 0x18, 1},
      {"0x0C6A=0x1234", 0x0C6A, 0x1234, 2},
      {"0x0580=0x12345678", 0x0580, 0x12345678, 4},
      {"848=255", 848, 255, 1},
      {"0x0350=0x18:4", 0x0350, 0x18, 4},
      {"0x02C8=-5", 0x02C8, 0xFFFFFFFB, 4},
      {"0x02C8=-5:1", 0x02C8, 0xFB, 1},
      {"0xFFFC=1:4", 0xFFFC, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arg);
    SimOptions o;
    std::string error;
    ASSERT_EQ(ParseSimOptions({"--set", c.arg}, o, error), ParseOutcome::kRun) << error;
    ASSERT_EQ(o.sets.size(), 1u);
    EXPECT_EQ(o.sets[0].offset, c.offset);
    EXPECT_EQ(o.sets[0].value, c.value);
    EXPECT_EQ(o.sets[0].width, c.width);
  }
}


// --flightgear [ADDR:]PORT: the bind address, loopback when only the port is given; --allow
// applies to the feed as to the server.
TEST(SimOptions, FlightGearBindAddress) {
  // Ports 1 and 65535 are the ends of the accepted range. The last row has neither --listen nor
  // --http, so it also shows that --flightgear alone is enough to permit --allow; the list itself
  // is not compared here.
  struct Case {
    const char* line;
    const char* host;
    int port;
  } cases[] = {
      {"--flightgear 5500", "127.0.0.1", 5500},
      {"--flightgear 0.0.0.0:5500", "0.0.0.0", 5500},
      {"--flightgear 192.168.1.20:65535", "192.168.1.20", 65535},
      {"--flightgear [::]:5501", "::", 5501},
      {"--flightgear [::1]:1 --allow 10.0.0.0/8", "::1", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SimOptions o;
    std::string error;
    ASSERT_EQ(ParseSimOptions(Split(c.line), o, error), ParseOutcome::kRun) << error;
    EXPECT_EQ(o.mode, SourceMode::kFlightGear);
    EXPECT_EQ(o.flightgear_host, c.host);
    EXPECT_EQ(o.flightgear_port, c.port);
  }
}

// --xplane [HOST:]PORT | auto and its companions.
TEST(SimOptions, XPlaneTargets) {
  // With auto there is no host to store: it stays empty, find is set and the port keeps 49000. A
  // local port of 0 and a rate of 30 are what remains when the companions are not given. The
  // beacon port in the last row is only shown to be accepted, as no column compares it.
  struct Case {
    const char* line;
    const char* host;
    int port;
    bool find;
    const char* find_name;
    int local_port, rate_hz;
  } cases[] = {
      {"--xplane 49000", "127.0.0.1", 49000, false, "", 0, 30},
      {"--xplane simpc:49001 --xplane-port 49010 --xplane-rate 60", "simpc", 49001, false, "", 49010, 60},
      {"--xplane 192.168.1.20:49000 --allow 192.168.1.0/24", "192.168.1.20", 49000, false, "", 0, 30},
      {"--xplane [::1]:49000", "::1", 49000, false, "", 0, 30},
      {"--xplane auto", "", 49000, true, "", 0, 30},
      {"--xplane auto --xplane-host SIMPC --xplane-beacon-port 50000", "", 49000, true, "SIMPC", 0, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SimOptions o;
    std::string error;
    ASSERT_EQ(ParseSimOptions(Split(c.line), o, error), ParseOutcome::kRun) << error;
    EXPECT_EQ(o.mode, SourceMode::kXPlane);
    EXPECT_EQ(o.xplane.host, c.host);
    EXPECT_EQ(o.xplane.port, c.port);
    EXPECT_EQ(o.xplane.find, c.find);
    EXPECT_EQ(o.xplane.find_name, c.find_name);
    EXPECT_EQ(o.xplane.local_port, c.local_port);
    EXPECT_EQ(o.xplane.rate_hz, c.rate_hz);
  }
}

// Every bad command line is refused with a message naming the argument at fault.
TEST(SimOptions, BadCommandLinesNameTheArgument) {
  // The second column is a fragment of the message, not all of it. Several rows sit one step
  // outside a limit: 0x100 and -129 for one byte, 0x100000000 for four, offset 0x10000 for the
  // area, 101 for the X-Plane rate. An offset may be valid and still fail with its width:
  // 0xFFFF=1:2 would need a byte at 0x10000. Other rows hold options that are well formed but lack
  // the one they depend on, or that exclude each other.
  struct Case {
    const char* line;
    const char* named;
  } cases[] = {
      {"--class FOO", "'FOO'"},
      {"--sim", "--sim needs a value"},
      {"--sim 70000", "'70000'"},
      {"--sim six", "'six'"},
      {"--interface-version 1998000G", "'1998000G'"},
      {"--interface-version 123456789", "'123456789'"},
      {"--set 0x34F", "'0x34F'"},
      {"--set 0x10000=1", "'0x10000'"},
      {"--set 0xFFFF=1:2", "runs past the end"},
      {"--set 0x34F=0x100:1", "'0x100' does not fit in 1 byte"},
      {"--set 0x34F=-129:1", "'-129' does not fit"},
      {"--set 0x34F=1:3", "'3'"},
      {"--set 0x34F=1:", "'0x34F=1:'"},
      {"--set 0x34F=0x100000000", "'0x100000000'"},
      {"--reply x", "'x'"},
      {"--delay-ms -1", "'-1'"},
      {"--exit-after 0", "'0'"},
      {"--flightgear 0", "'0'"},
      {"--flightgear 70000", "'70000'"},
      {"--flightgear 0.0.0.0:0", "'0.0.0.0:0'"},
      {"--flightgear 0.0.0.0:99999", "'0.0.0.0:99999'"},
      {"--flightgear 0.0.0.0:", "'0.0.0.0:'"},
      {"--flightgear :5500", "':5500'"},
      {"--flightgear localhost:5500", "a numeric ADDR"},
      {"--flightgear 10.0.0.1/8:5500", "'10.0.0.1/8:5500'"},
      {"--flightgear ::1:5500", "'::1:5500'"},
      {"--flightgear [::1:5500", "'[::1:5500'"},
      {"--flightgear 5500 --allow-writes", "--allow-writes needs --listen or --http"},
      {"--speed 2", "--speed needs --replay"},
      {"--loop", "--loop needs --replay"},
      {"--replay a --speed 0", "'0'"},
      {"--demo --replay a", "exclude each other"},
      {"--demo --connect h:1", "exclude each other"},
      {"--connect host", "'host'"},
      {"--connect h:0", "'h:0'"},
      {"--connect [::1:5", "'[::1:5'"},
      {"--connect 'a;b':5", "HOST:PORT"},
      {"--listen :5000", "':5000'"},
      {"--rate 0 --connect h:1", "'0'"},
      {"--rate 30", "--rate needs --connect"},
      {"--allow 10.0.0.0/8", "--allow needs --listen, --http, --flightgear or --xplane"},
      {"--demo --allow 10.0.0.0/8", "--allow needs --listen, --http, --flightgear or --xplane"},
      {"--xplane 0", "'0'"},
      {"--xplane simpc", "'simpc'"},
      {"--xplane simpc:70000", "'simpc:70000'"},
      {"--xplane 'a;b':49000", "[HOST:]PORT or auto"},
      {"--xplane 49000 --flightgear 5500", "exclude each other"},
      {"--xplane-rate 20", "--xplane-rate needs --xplane"},
      {"--xplane 49000 --xplane-rate 0", "'0'"},
      {"--xplane 49000 --xplane-rate 101", "'101'"},
      {"--xplane 49000 --xplane-port 70000", "'70000'"},
      {"--xplane 49000 --xplane-host simpc", "--xplane-host needs --xplane auto"},
      {"--xplane auto --xplane-beacon-port 0", "'0'"},
      {"--allow-writes", "--allow-writes needs --listen or --http"},
      {"--key-file k", "--key-file needs --listen, --http or --connect"},
      {"--demo=1", "--demo takes no value"},
      {"--frobnicate", "'--frobnicate'"},
      {"extra", "'extra'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    SimOptions o;
    // A marker that no default or accepted class equals. It would be lost if a refused line wrote
    // its options as it went, or reset them to the defaults first.
    o.window_class = "untouched";
    std::string error;
    EXPECT_EQ(ParseSimOptions(Split(c.line), o, error), ParseOutcome::kError);
    EXPECT_NE(error.find(c.named), std::string::npos) << error;
    EXPECT_EQ(o.window_class, "untouched");
  }
}

// The same area, faults and command go through all the steps, so each check builds on the commands
// applied before it. ApplySimCommand returns true to carry on and false for quit.
TEST(SimCommands, SetFaultAndQuit) {
  DataArea area;
  Faults faults;
  SimCommand c;
  std::string error;
  ASSERT_TRUE(ParseSimCommand("set 0x034F 0x18 1", faults, c, error)) << error;
  EXPECT_TRUE(ApplySimCommand(c, area, faults));
  EXPECT_EQ(area.GetU8(0x034F), 0x18);
  // Blanks around the command are ignored. With no width given, -1 fills four bytes, as it would
  // with --set.
  ASSERT_TRUE(ParseSimCommand("  set 0x0580 -1  ", faults, c, error)) << error;
  ApplySimCommand(c, area, faults);
  EXPECT_EQ(area.GetU32(0x0580), 0xFFFFFFFFu);

  ASSERT_TRUE(ParseSimCommand("fault reply 0", faults, c, error));
  ApplySimCommand(c, area, faults);
  // The faults as they now stand go into this parse. Applying each command before parsing the next
  // is what lets the delay join the reply fault already set.
  ASSERT_TRUE(ParseSimCommand("fault delay 300", faults, c, error));
  ApplySimCommand(c, area, faults);
  EXPECT_EQ(faults.reply, 0u);  // one fault command keeps the others
  EXPECT_EQ(faults.delay_ms, 300u);
  ASSERT_TRUE(ParseSimCommand("fault no-answer", faults, c, error));
  ApplySimCommand(c, area, faults);
  EXPECT_TRUE(faults.silent);
  ASSERT_TRUE(ParseSimCommand("fault none", faults, c, error));
  ApplySimCommand(c, area, faults);
  EXPECT_FALSE(faults.reply || faults.silent || faults.delay_ms);

  // Blank lines and comments are successes that do nothing. The command still holds the last fault
  // line here, so the check also shows that parsing replaces the old kind.
  for (const char* blank : {"", "   ", "# a comment"}) {
    ASSERT_TRUE(ParseSimCommand(blank, faults, c, error));
    EXPECT_EQ(c.kind, SimCommand::Kind::kNothing);
  }
  ASSERT_TRUE(ParseSimCommand("quit", faults, c, error));
  EXPECT_FALSE(ApplySimCommand(c, area, faults));
}

// Covers missing words, words left over after a complete command, such as "fault none now",
// numbers that do not parse, and a value too wide for its width: 0x1FF in one byte.
TEST(SimCommands, BadLinesAreRefusedWithTheirText) {
  for (const char* line : {"set", "set 0x34F", "set 0x34F 1 2 3", "set 0x34F 0x1FF 1", "set zz 1",
                           "fault", "fault reply", "fault reply -1", "fault delay x",
                           "fault sometimes", "fault none now", "quit now", "jump 3"}) {
    SCOPED_TRACE(line);
    SimCommand c;
    // Set beforehand so that a refused line which reset the command would be noticed.
    c.kind = SimCommand::Kind::kQuit;
    std::string error;
    EXPECT_FALSE(ParseSimCommand(line, Faults{}, c, error));
    // The message must quote the whole line, not just the word at fault.
    EXPECT_NE(error.find(std::string("'") + line + "'"), std::string::npos) << error;
    EXPECT_EQ(c.kind, SimCommand::Kind::kQuit);  // untouched
  }
}

}  // namespace
