#ifndef VEXOLT_CLI_EXIT_STATUS_H_
#define VEXOLT_CLI_EXIT_STATUS_H_

#include "json_reply.h"

// Exit statuses of vexolt-cli; scripts rely on them.
enum ExitStatus : int {
  kExitResult = 0,
  kExitUsageOrFile = 1,
  kExitErrorReply = 2,
  kExitNotImplemented = 3,
};

// The status for the answer the plugin gave; a result that was never answered is the tool's problem.
inline ExitStatus ExitStatusFor(ReplyKind kind) {
  switch (kind) {
    case ReplyKind::kResult:
      return kExitResult;
    case ReplyKind::kError:
      return kExitErrorReply;
    case ReplyKind::kNotImplemented:
      return kExitNotImplemented;
    case ReplyKind::kNone:
      break;
  }
  return kExitUsageOrFile;
}

#endif  // VEXOLT_CLI_EXIT_STATUS_H_
