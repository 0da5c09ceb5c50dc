// What the POSIX layer shows its own tests beside platform.h.
#ifndef NODEDIFF_PLATFORM_PLATFORM_POSIX_H_
#define NODEDIFF_PLATFORM_PLATFORM_POSIX_H_

// Called, when set, by platformOpenReadSame between its look-up of a name
// and its open, with the name: there a test changes what the name names, as
// another program may at any moment. The program itself never sets it.
extern void (*platformBetweenLookUpAndOpen)(const char* name);

// When not 0, step number platformKeepFailsAt of keeping a file fails as
// if the system had refused it, so that a test can fail every step in turn:
// 1 the new file's creation, 2 a write to it, 3 its fsync, 4 the hard link
// of the previous file, 5 its rename to the backup's name, 6 the rename of
// the new file, 7 the fsync of the directory. The program never sets it.
extern int platformKeepFailsAt;
inline constexpr int kKeepSteps = 7;

#endif  // NODEDIFF_PLATFORM_PLATFORM_POSIX_H_
