#ifndef RUNNER_ENTRYPOINT_ARGUMENTS_H_
#define RUNNER_ENTRYPOINT_ARGUMENTS_H_

#include <string>
#include <vector>

// The process's command-line arguments after the program name, in order, as UTF-8, split by the
// system's rules. An argument that is not valid UTF-16 is an empty string, so positions stay.
std::vector<std::string> CollectEntrypointArguments();

#endif  // RUNNER_ENTRYPOINT_ARGUMENTS_H_
