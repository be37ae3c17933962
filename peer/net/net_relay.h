#pragma once
// `zerafinSIM relay`: serves the network from the local link peer (the simulator's interface
// module, or a local zerafinSIM), as a client of that peer. Returns the exit code.
int RelayMain(int argc, char** argv);
