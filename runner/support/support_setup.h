#ifndef RUNNER_SUPPORT_SUPPORT_SETUP_H_
#define RUNNER_SUPPORT_SUPPORT_SETUP_H_

#include <string>

// Opens the support log %LOCALAPPDATA%\<product>\logs\<product>.log and installs the crash reporter,
// whose dumps go to %LOCALAPPDATA%\<product>\crashes, named with |version| (such as "19.1.1.403").
// The first thing the program does, so that what follows is recorded. What cannot be set up is left
// out: the program runs on without it.
void SetUpSupport(const std::wstring& product, const std::wstring& version);

#endif  // RUNNER_SUPPORT_SUPPORT_SETUP_H_
