#ifndef VEXOLT_CLI_SERVE_H_
#define VEXOLT_CLI_SERVE_H_

#include <string>
#include <vector>

// vexolt-cli --serve: one process answers requests read from standard input, one after another, each
// as a separate run of vexolt-cli with the request's arguments would: the same exit status, the same
// bytes on standard output and on standard error. Test harnesses use it where starting a program costs
// more than the call itself (a Windows program under Wine), the way the application's one process makes
// many plugin calls.
//
// A request: a line with the working folder's UTF-8 bytes in hexadecimal (an empty line: the server's
// own folder), a line with the count of arguments in decimal, then each argument's UTF-8 bytes in
// hexadecimal on a line of its own (the program name is not sent). The request runs in its folder, as a
// separate run started there would, and the server returns to its own folder afterwards; a folder it
// cannot enter is answered with status 1 and a message on standard error, and the server goes on. A
// reply: a line "STATUS STDOUT-LENGTH STDERR-LENGTH", then that many bytes of standard output, then of
// standard error. The end of input ends the server with status 0; a malformed request, or a request it
// cannot return from to its own folder, ends it with a message on standard error and status 1.

// One run of vexolt-cli: |arguments| as the command line gives them, the program name first; |served|
// when standard input carries requests and may not be read.
using RunFunction = int (*)(const std::vector<std::string>& arguments, bool served);

// Serves requests until the end of standard input; gives the server's exit status.
int Serve(RunFunction run);

#endif  // VEXOLT_CLI_SERVE_H_
