// The words for the refusals that this layer makes itself, on every system:
// a file that opened but is not one the run can read as asked.
#ifndef NODEDIFF_PLATFORM_REFUSAL_TEXT_H_
#define NODEDIFF_PLATFORM_REFUSAL_TEXT_H_

// The reason a message gives for the refusal err (EISDIR: a directory;
// ENODEV: a device, a FIFO or a socket; EXDEV: a name that opens another
// file than the one listed), or null for an error of the system's own.
[[nodiscard]] const char* refusalText(int err);

#endif  // NODEDIFF_PLATFORM_REFUSAL_TEXT_H_
