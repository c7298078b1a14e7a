#include "torquenix_under_test.h"

#include "child_process.h"

std::wstring TorquenixCommandLine() { return BesideThisProgram(L"torquenix_under_test\\TORQUENIX.exe"); }
