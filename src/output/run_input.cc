#include "output/run_input.h"

#include "output/messages.h"
#include "output/output.h"

InputStatus openRunInput(const char* path, InputOpen how, RunInput* in, const char* written) {
  const PlatformFileId* stdoutId = outFileId();
  const PlatformFileId* stderrId = errFileId();
  // An identity costs a query on Windows (half a millisecond under wine, at
  // every step of the compare): a step asks for it only where there is a
  // file to compare it with.
  PlatformFileId* id = how == InputOpen::kFirst || stdoutId != nullptr || stderrId != nullptr ? &in->id : nullptr;
  int fd;
  if (written != nullptr) {
    fd = platformOpenReadSame(written, path, &in->id);
  } else if (how == InputOpen::kAgain) {
    fd = platformReopenRead(path, id);
  } else {
    fd = platformOpenRead(path, id);
  }
  in->fd = -1;
  in->error = fd < 0 ? fd : 0;
  if (fd < 0) return InputStatus::kCantOpen;
  InputStatus status = InputStatus::kOpened;
  if (stdoutId != nullptr && platformSameFile(in->id, *stdoutId)) {
    status = InputStatus::kIsStdout;
    // With 2>&1 the refusal would go into the file it refuses: it goes
    // nowhere, as standard output's file is never written either.
    if (stderrId != nullptr && platformSameFile(in->id, *stderrId)) errBar();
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

bool namesRunInput(const PlatformFileId& id, const char* const* paths, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    PlatformFileId other;
    int fd = platformOpenRead(paths[i], &other);
    if (fd < 0) continue;
    platformClose(fd);
    if (platformSameFile(other, id)) return true;
  }
  return false;
}

void reportInputIsOutput(InputStatus status, Fatal stdoutIs, std::string_view name, Fatal stderrIs) {
  if (status == InputStatus::kIsStdout) {
    outDiscard();
    reportFatal(stdoutIs, name);
    return;
  }
  reportFatal(stderrIs, name);
}

InputStatus checkKeptFile(const char* path) {
  RunInput in;
  InputStatus status = openRunInput(path, InputOpen::kFirst, &in);
  if (status == InputStatus::kOpened) platformClose(in.fd);
  return status;
}
