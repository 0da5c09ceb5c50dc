#include "output/run_input.h"

#include "output/output.h"

InputStatus openRunInput(const char* path, InputOpen how, RunInput* in, const char* written) {
  const PlatformFileId* stdoutId = outFileId();
  const PlatformFileId* stderrId = errFileId();
  // An identity costs a query on Windows (half a millisecond under wine, at
  // every step): it is asked for only where there is a file to compare it
  // with, or where the caller keeps it.
  PlatformFileId* id = written != nullptr || stdoutId != nullptr || stderrId != nullptr ? &in->id : nullptr;
  int fd;
  if (written != nullptr) {
    fd = platformOpenReadSame(written, path, &in->id);
  } else if (how == InputOpen::kAgain) {
    fd = platformReopenRead(path, id);
  } else {
    fd = platformOpenRead(path, id);
  }
  in->fd = -1;
  if (fd < 0) return InputStatus::kCantOpen;
  InputStatus status = InputStatus::kOpened;
  if (stdoutId != nullptr && platformSameFile(in->id, *stdoutId)) {
    status = InputStatus::kIsStdout;
  } else if (stderrId != nullptr && platformSameFile(in->id, *stderrId)) {
    errBar();
    status = InputStatus::kIsStderr;
  }
  if (status != InputStatus::kOpened) {
    platformClose(fd);
    return status;
  }
  in->fd = fd;
  return status;
}
