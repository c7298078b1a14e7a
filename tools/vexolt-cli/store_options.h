#ifndef VEXOLT_CLI_STORE_OPTIONS_H_
#define VEXOLT_CLI_STORE_OPTIONS_H_

#include <CLI/CLI.hpp>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// vexolt-cli's questions about the certificates of the user's personal store: --list-store, and
// --sign-with THUMBPRINT --algorithm NAME --data-file FILE.
struct StoreOptions {
  bool list_store = false;
  std::string sign_with;
  std::string algorithm;
  std::string data_file;
  CLI::Option* sign_option = nullptr;
};

// Adds the options to |app|; they exclude the bundle, its password and --message-hex, which must have
// been added before.
void AddStoreOptions(CLI::App& app, StoreOptions& options);

// Whether the command line asked one of them.
bool StoreRequestGiven(const StoreOptions& options);

// Sends |message| |repeat| times on "vexolt" and gives the last reply; none (the problem told on
// standard error) when there was no single reply.
using Exchanger = std::optional<std::vector<uint8_t>> (*)(const std::vector<uint8_t>& message, unsigned repeat);

// Asks the plugin and prints its answer as one JSON object, a signature as base64 text; gives the exit
// status, as for a bundle.
int RunStoreRequest(const StoreOptions& options, unsigned repeat, Exchanger exchange);

#endif  // VEXOLT_CLI_STORE_OPTIONS_H_
