#include "store_reply.h"

#include <cstdio>

namespace vexolt {

namespace {

// winerror.h's values, spelled here so that the reading is the same without the Windows headers.
constexpr std::uint32_t kErrorCancelled = 1223;
constexpr std::uint32_t kErrorCancelledResult = 0x800704C7;  // HRESULT_FROM_WIN32(ERROR_CANCELLED)
constexpr std::uint32_t kSmartCardCancelledByUser = 0x8010006E;

}  // namespace

bool IsCancellation(std::uint32_t system_error) {
  return system_error == kErrorCancelled || system_error == kErrorCancelledResult ||
         system_error == kSmartCardCancelledByUser;
}

std::string WithSystemText(const std::string& what, const std::string& system_text, std::uint32_t system_error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", static_cast<unsigned>(system_error));
  return system_text.empty() ? what + " (" + code + ")" : what + ": " + system_text + " (" + code + ")";
}

}  // namespace vexolt
