#include "store_options.h"

#include <flutter/standard_method_codec.h>

#include <iostream>

#include "exit_status.h"
#include "hex.h"
#include "input_bytes.h"
#include "store_calls.h"

namespace {

constexpr char kProgramName[] = "vexolt-cli";

}  // namespace

void AddStoreOptions(CLI::App& app, StoreOptions& options) {
  CLI::Option* list = app.add_flag("--list-store", options.list_store,
                                   "List the certificates of the user's personal store (CurrentUser\\MY): method "
                                   "\"listCertificates\"");
  options.sign_option =
      app.add_option("--sign-with", options.sign_with,
                     "Sign the bytes of --data-file with --algorithm and the key of the personal store's certificate "
                     "whose SHA-1 thumbprint is THUMBPRINT (40 hexadecimal digits): method \"signWithCertificate\"; "
                     "the signature is printed as base64")
          ->type_name("THUMBPRINT");
  CLI::Option* algorithm =
      app.add_option("--algorithm", options.algorithm,
                     "SHA1withRSA, SHA256withRSA, SHA384withRSA or SHA512withRSA (with --sign-with)")
          ->type_name("NAME");
  CLI::Option* data_file =
      app.add_option("--data-file", options.data_file, "The bytes to sign (with --sign-with)")->type_name("FILE");
  options.sign_option->needs(algorithm, data_file);
  algorithm->needs(options.sign_option);
  data_file->needs(options.sign_option);
  list->excludes(options.sign_option);
  for (CLI::Option* store_option : {list, options.sign_option}) {
    for (const char* other : {"--message-hex", "--password-file", "--password-stdin", "--method", "BUNDLE"}) {
      store_option->excludes(other);
    }
  }
}

bool StoreRequestGiven(const StoreOptions& options) {
  return options.list_store || options.sign_option->count() > 0;
}

int RunStoreRequest(const StoreOptions& options, unsigned repeat, Exchanger exchange) {
  std::vector<uint8_t> message;
  if (options.list_store) {
    message = EncodeListCertificatesCall();
  } else {
    const std::optional<std::string> data = ReadFileBytes(options.data_file);
    if (!data) {
      std::cerr << kProgramName << ": cannot read the data file " << options.data_file << std::endl;
      return kExitUsageOrFile;
    }
    message = EncodeSignWithCertificateCall(options.sign_with, options.algorithm,
                                            std::vector<uint8_t>(data->begin(), data->end()));
  }
  const std::optional<std::vector<uint8_t>> reply = exchange(message, repeat);
  if (!reply) {
    return kExitUsageOrFile;
  }
  SignatureReply answer;
  if (!flutter::StandardMethodCodec::GetInstance().DecodeAndProcessResponseEnvelope(reply->data(), reply->size(),
                                                                                    &answer)) {
    std::cerr << kProgramName << ": the plugin's reply is not a method-call answer: " << FormatHex(*reply)
              << std::endl;
    return kExitUsageOrFile;
  }
  std::cout << answer.json().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << std::endl;
  return ExitStatusFor(answer.kind());
}
