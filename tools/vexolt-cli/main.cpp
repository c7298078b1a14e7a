// vexolt-cli: which five fields does the application get for this bundle? Asks the certificate
// plugin the way the application does (an engine, the plugin's registrar, a standard-codec method
// call on "vexolt") and prints the answer as one JSON object.

#include <flutter/standard_method_codec.h>
#include <openssl/crypto.h>
#include <torquenix/version.h>

#include <CLI/CLI.hpp>
#include <cstdint>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "console.h"
#include "exit_status.h"
#include "help_formatter.h"
#include "hex.h"
#include "input_bytes.h"
#include "json_stream.h"
#include "certificate_call.h"
#include "plugin_session.h"
#include "serve.h"
#include "store_options.h"

namespace {

constexpr char kProgramName[] = "vexolt-cli";

constexpr char kDescription[] =
    "Asks the certificate plugin for the fields the application gets for a PKCS#12 bundle, the way the "
    "application asks: method NAME on the channel \"vexolt\" with {\"certificate\": the bundle's bytes, "
    "\"password\": the password}.\n"
    "The password is never taken from the command line. Without --password-file or --password-stdin it is "
    "asked for without echo when standard input is a terminal, and empty otherwise.\n"
    "With --list-store or --sign-with it asks instead about the certificates of the user's personal store.";

constexpr char kFooter[] =
    "Output: one JSON object on standard output:\n"
    "  {\"result\": {...}}                                   exit status 0\n"
    "  {\"error\": {\"code\": ..., \"message\": ..., \"details\": ...}}  exit status 2\n"
    "  {\"notImplemented\": true}                             exit status 3\n"
    "A usage or file problem: a message on standard error, exit status 1.\n"
    "With --message-hex: the reply's bytes as lowercase hex on one line (empty for an empty reply), exit status 0.\n"
    "With --serve (an aid for test harnesses): requests read from standard input, each answered as a separate run "
    "in its working folder with its arguments would be. A request: the working folder's UTF-8 bytes in hexadecimal on a "
    "line (an empty line: the server's own), the count of arguments in decimal on a line, then each argument's UTF-8 "
    "bytes in hexadecimal on a line of its own. A reply: a line \"STATUS STDOUT-LENGTH STDERR-LENGTH\", then those "
    "bytes of standard output and of standard error. A request that would read standard input, or whose folder "
    "cannot be entered, is answered with a usage error; the end of input ends the server with status 0, a "
    "malformed request with status 1.";

// Support staff need both: the program's release, and the OpenSSL release it runs on (the library
// loaded at run time, not the headers it was built with).
std::string VersionText() {
  return std::string(kProgramName) + " " TORQUENIX_FILE_VERSION "\n" +
         OpenSSL_version(OPENSSL_VERSION);
}

struct Options {
  std::string password_file;
  bool password_stdin = false;
  std::string method = kGetCertificateMethod;
  unsigned repeat = 1;
  std::string message_hex;
  std::string bundle;
  bool serve = false;
};

// Gives back the exit status, so that main() can report a problem and leave in one return
// statement.
int UsageProblem(const std::string& message) {
  std::cerr << kProgramName << ": " << message << std::endl;
  return kExitUsageOrFile;
}

// Copies by length, so NUL bytes are kept, and a negative char becomes the uint8_t with the same
// bits (-1 becomes 255).
std::vector<uint8_t> BytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

// Sends |message| |repeat| times and gives the last reply; none, with a message on standard error,
// when the engine does not start or a message does not get exactly one reply.
std::optional<std::vector<uint8_t>> Exchange(const std::vector<uint8_t>& message, unsigned repeat) {
  // One session serves all rounds, so a repeated message reaches the same engine again instead of
  // a fresh one. The session ends when this function returns.
  const std::unique_ptr<PluginSession> session = PluginSession::Start();
  if (!session) {
    std::cerr << kProgramName << ": the engine did not start" << std::endl;
    return std::nullopt;
  }
  std::vector<std::vector<uint8_t>> replies;
  for (unsigned round = 0; round < repeat; ++round) {
    replies = session->Send(message);
    // Checked in every round, so with a repeat of 5 a missing or doubled reply in round 2 ends the
    // exchange there instead of being hidden by later rounds.
    if (replies.size() != 1) {
      std::cerr << kProgramName << ": the plugin gave " << replies.size() << " replies to one message" << std::endl;
      return std::nullopt;
    }
  }
  // front() needs at least one round to have run. The PositiveNumber check on --repeat rules out
  // 0, and a caller with another source for |repeat| has to do the same.
  return std::move(replies.front());
}

// One run of the program: a command line's, or a request that --serve answers (|served|), whose
// standard input carries the requests.
int Run(const std::vector<std::string>& arguments, bool served) {
  CLI::App app(kDescription, kProgramName);
  app.footer(kFooter);
  app.formatter(std::make_shared<HelpFormatter>(app));
  // Options are written the same everywhere; on Windows a path such as /certs/a.pfx stays a path.
  app.allow_windows_style_options(false);
  app.set_version_flag("--version", VersionText, "Print the program's version and the OpenSSL release it runs on");
  Options options;
  CLI::Option* password_file =
      app.add_option("--password-file", options.password_file,
                     "Read the password from FILE: its bytes, without one trailing \"\\n\" or \"\\r\\n\"; NUL bytes "
                     "are kept")
          ->type_name("FILE");
  CLI::Option* password_stdin =
      app.add_flag("--password-stdin", options.password_stdin,
                   "Read the password from standard input, as --password-file reads a file");
  CLI::Option* method = app.add_option("--method", options.method,
                                       std::string("Send method NAME instead of ") + kGetCertificateMethod)
                            ->type_name("NAME");
  app.add_option("--repeat", options.repeat, "Make the call N times in one process and print the last reply only")
      ->type_name("N")
      ->check(CLI::PositiveNumber);
  CLI::Option* message_hex =
      app.add_option("--message-hex", options.message_hex,
                     "Send exactly these bytes (hexadecimal) as one message on \"vexolt\" and print the reply's "
                     "bytes in hexadecimal")
          ->type_name("HEX");
  CLI::Option* bundle = app.add_option("BUNDLE", options.bundle, "The PKCS#12 bundle (.pfx, .p12) to open");
  password_file->excludes(password_stdin);
  message_hex->excludes(bundle, password_file, password_stdin, method);
  StoreOptions store_options;
  AddStoreOptions(app, store_options);
  CLI::Option* serve = app.add_flag("--serve", options.serve,
                                    "Answer requests read from standard input, one after another, each as a separate "
                                    "run with its arguments would (see below)");

  std::vector<const char*> argument_texts;
  for (const std::string& argument : arguments) {
    argument_texts.push_back(argument.c_str());
  }
  try {
    app.parse(static_cast<int>(argument_texts.size()), argument_texts.data());
  } catch (const CLI::ParseError& error) {
    return app.exit(error) == 0 ? kExitResult : kExitUsageOrFile;
  }
  if (options.serve) {
    if (served) {
      return UsageProblem("--serve cannot be a request to --serve");
    }
    for (const CLI::Option* other : app.get_options()) {
      if (other != serve && other->count() > 0) {
        return UsageProblem("--serve takes no other option; its requests carry them");
      }
    }
    return Serve(Run);
  }
  if (StoreRequestGiven(store_options)) {
    return RunStoreRequest(store_options, options.repeat, Exchange);
  }

  if (message_hex->count() > 0) {
    const std::optional<std::vector<uint8_t>> message = ParseHex(options.message_hex);
    if (!message) {
      return UsageProblem("--message-hex needs pairs of hexadecimal digits");
    }
    const std::optional<std::vector<uint8_t>> reply = Exchange(*message, options.repeat);
    if (!reply) {
      return kExitUsageOrFile;
    }
    std::cout << FormatHex(*reply) << std::endl;
    return kExitResult;
  }

  if (bundle->count() == 0) {
    return UsageProblem("a BUNDLE is required (see --help)");
  }
  std::optional<std::string> bundle_bytes = ReadFileBytes(options.bundle);
  if (!bundle_bytes) {
    return UsageProblem("cannot read the bundle " + options.bundle);
  }
  std::string password;
  if (password_file->count() > 0) {
    const std::optional<std::string> file_bytes = ReadFileBytes(options.password_file);
    if (!file_bytes) {
      return UsageProblem("cannot read the password file " + options.password_file);
    }
    password = WithoutLineEnd(*file_bytes);
  } else if (options.password_stdin) {
    if (served) {
      return UsageProblem("--password-stdin cannot be a request to --serve: standard input carries the requests");
    }
    password = WithoutLineEnd(ReadStandardInput());
  } else if (StandardInputIsTerminal()) {
    if (served) {
      return UsageProblem("a request to --serve from a terminal needs --password-file: the password would be read "
                          "from the terminal");
    }
    password = ReadHiddenLine("Password: ");
  }

  // The bundle is asked for in the message alone: its other copies go before the plugin runs, which
  // keeps the largest reply's peak memory down.
  std::vector<uint8_t> message = EncodeCertificateCall(options.method, BytesOf(*bundle_bytes), password);
  bundle_bytes.reset();
  message.shrink_to_fit();
  const std::optional<std::vector<uint8_t>> reply = Exchange(message, options.repeat);
  if (!reply) {
    return kExitUsageOrFile;
  }
  // Written as it is read: a reply of large texts is not held a second time as JSON.
  JsonStreamReply answer(std::cout);
  if (!flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(reply->data(), reply->size(),
                                                                                    &answer)) {
    return UsageProblem("the plugin's reply is not a method-call answer: " + FormatHex(*reply));
  }
  std::cout << std::endl;
  return ExitStatusFor(answer.kind());
}

}  // namespace

int main(int argc, char** argv) {
  return Run(Utf8Arguments(argc, argv), false);
}
