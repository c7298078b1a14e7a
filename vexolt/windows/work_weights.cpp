/*
 * Keeps the per-KiB decryption prices in one constant table, which callers either view whole or
 * search by NID. Both functions hand out references into that table, not copies, so the results
 * stay valid for the whole program and need no freeing.
 */
#include "work_weights.h"

#include <openssl/obj_mac.h>

namespace vexolt {
namespace {

// The median of the runs in work_weights.txt, in whole thousandths rounded up.
constexpr CipherWeight kCipherWeights[] = {
    // cipher                    per KiB
    {NID_aes_128_cbc, 706},
    {NID_aes_192_cbc, 864},
    {NID_aes_256_cbc, 1'012},
    {NID_des_ede3_cbc, 245'363},
    {NID_des_ede_cbc, 246'063},
    {NID_des_cbc, 86'335},
    {NID_rc2_cbc, 61'695},
    {NID_rc2_40_cbc, 62'316},
    {NID_rc2_64_cbc, 59'701},
    {NID_rc4, 10'635},
    {NID_rc4_40, 10'657},
    {NID_camellia_128_cbc, 33'169},
    {NID_camellia_192_cbc, 45'390},
    {NID_camellia_256_cbc, 43'849},
    {NID_aria_128_cbc, 42'679},
    {NID_aria_192_cbc, 49'344},
    {NID_aria_256_cbc, 57'686},
    {NID_sm4_cbc, 55'135},
    {NID_bf_cbc, 47'366},
    {NID_cast5_cbc, 48'586},
    {NID_idea_cbc, 63'693},
    {NID_seed_cbc, 75'025},
};

}  // namespace

std::span<const CipherWeight> CipherWeights() {
  return kCipherWeights;
}

const CipherWeight* FindCipherWeight(int cipher_nid) {
  // Rows are in no numeric order, so this scans linearly; were a NID listed twice, the first row
  // would win.
  for (const CipherWeight& weight : kCipherWeights) {
    if (weight.cipher_nid == cipher_nid) {
      return &weight;
    }
  }
  return nullptr;
}

}  // namespace vexolt
