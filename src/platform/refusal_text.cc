/*
 * Looks up fixed wording for a positive errno; a negated one, such as -EISDIR, finds none.
 */
#include "platform/refusal_text.h"

#include <cerrno>

const char* refusalText(int err) {
  switch (err) {
    case EISDIR:
      return "Is a directory";
    case ENODEV:
      return "not a regular file";
    case EXDEV:
      return "not the file listed";
  }
  return nullptr;
}
