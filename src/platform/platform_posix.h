// What the POSIX layer shows its own tests beside platform.h.
#ifndef NODEDIFF_PLATFORM_PLATFORM_POSIX_H_
#define NODEDIFF_PLATFORM_PLATFORM_POSIX_H_

// Called, when set, by platformOpenReadSame between its look-up of a name
// and its open, with the name: there a test changes what the name names, as
// another program may at any moment. The program itself never sets it.
extern void (*platformBetweenLookUpAndOpen)(const char* name);

#endif  // NODEDIFF_PLATFORM_PLATFORM_POSIX_H_
