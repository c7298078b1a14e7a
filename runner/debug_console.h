#ifndef RUNNER_DEBUG_CONSOLE_H_
#define RUNNER_DEBUG_CONSOLE_H_

// Opens a console of the process's own and sends standard output and error there, the engine's
// included. For runs under a debugger that has no console to lend.
void AttachDebugConsole();

#endif  // RUNNER_DEBUG_CONSOLE_H_
