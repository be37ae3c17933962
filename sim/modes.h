#pragma once
// zerafinSIM's three modes. Each returns the process's exit code: 0 when it ends as asked,
// 1 when it fails, 2 for a bad command line.

#include <string>
#include <vector>

// `zerafinSIM [options]`: serves the link. `args` are the arguments after the program's name.
int ServeMain(const std::vector<std::string>& args);

// `zerafinSIM record ...`: samples chosen offsets (or the whole area) of a running peer through
// the link, as a client, into a recording. argv[0] is "record".
int RecordMain(int argc, char** argv);

// `zerafinSIM relay ...`: serves the network from the local link peer. argv[0] is "relay".
int RelayMain(int argc, char** argv);

// The folder zerafinSIM --http serves: web/ beside the program (the build, the zips), else the
// package's share/zerafin/web.
std::string WebFolder();
