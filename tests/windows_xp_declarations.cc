// Compiled as the program's own code is, for Windows XP: there a function
// that only Vista and later have is not declared. If it were, this name of
// our own would clash with it, and the build would stop here, before a use
// of such a function could make a NODEDIFF.EXE that XP refuses to start.
#include <windows.h>

[[maybe_unused]] static int GetTickCount64 = 0;
