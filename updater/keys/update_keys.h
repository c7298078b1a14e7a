#ifndef UPDATER_KEYS_UPDATE_KEYS_H_
#define UPDATER_KEYS_UPDATE_KEYS_H_

#include <span>

#include "core/trusted_key.h"

namespace torquenix::update {

// The public keys whose feeds this build trusts, compiled in when it was configured: those of the file
// that TORQUENIX_UPDATE_PUBLIC_KEYS names, or the public half of the build's throwaway key.
std::span<const TrustedKey> CompiledInUpdateKeys();

}  // namespace torquenix::update

#endif  // UPDATER_KEYS_UPDATE_KEYS_H_
