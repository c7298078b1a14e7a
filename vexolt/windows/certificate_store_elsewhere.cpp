// Builds other than Windows have no user certificate store: both methods check their arguments as on
// Windows (so that the checks are tested on every build) and then answer STORE_ERROR.

#include <utility>
#include <variant>

#include "certificate_store.h"
#include "store_reply.h"
#include "store_request.h"

namespace vexolt {

namespace {

constexpr char kNoStoreMessage[] = "This system has no Windows certificate store";

}  // namespace

void ListCertificates(const flutter::EncodableValue* arguments, std::unique_ptr<StoreResult> result) {
  if (const std::optional<StoreError> refused = CheckListArguments(arguments)) {
    result->Error(refused->code, refused->message);
    return;
  }
  result->Error(kStoreErrorCode, kNoStoreMessage);
}

void SignWithCertificate(const flutter::EncodableMap* arguments, std::unique_ptr<StoreResult> result) {
  const std::variant<SignRequest, StoreError> request = ReadSignRequest(arguments);
  if (const auto* refused = std::get_if<StoreError>(&request)) {
    result->Error(refused->code, refused->message);
    return;
  }
  result->Error(kStoreErrorCode, kNoStoreMessage);
}

}  // namespace vexolt
