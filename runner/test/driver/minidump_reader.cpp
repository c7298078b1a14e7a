/*
 * Loads the whole dump into memory and follows its offsets: the header gives the stream directory,
 * a directory entry gives the exception stream, and that gives thread and code. Every number comes
 * from a bounds-checked read, so a truncated dump leaves facts empty instead of reading past the
 * buffer.
 */
#include "minidump_reader.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

namespace {

constexpr char kSignature[] = "MDMP";
constexpr uint32_t kExceptionStreamType = 6;
// MINIDUMP_HEADER: Signature, Version, NumberOfStreams, StreamDirectoryRva, CheckSum,
// TimeDateStamp (32 bits each), Flags (64 bits).
constexpr size_t kHeaderSize = 32;
// MINIDUMP_DIRECTORY: StreamType, then the location: DataSize, Rva.
constexpr size_t kDirectoryEntrySize = 12;
// MINIDUMP_EXCEPTION_STREAM: ThreadId, alignment, then MINIDUMP_EXCEPTION, ExceptionCode first.
constexpr size_t kExceptionCodeOffset = 8;

// The little-endian 32-bit value at |offset|; none past the end.
std::optional<uint32_t> Word(const std::vector<unsigned char>& bytes, size_t offset) {
  // Comparing the bytes left, not offset + 4, keeps a huge offset from wrapping round; with 100
  // bytes, 96 is the last offset that gives a value.
  if (offset > bytes.size() || bytes.size() - offset < 4) {
    return std::nullopt;
  }
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

}  // namespace

std::optional<MinidumpFacts> ReadMinidump(const std::filesystem::path& file) {
  std::ifstream stream(file, std::ios::binary);
  if (!stream) {
    return std::nullopt;
  }
  const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
  MinidumpFacts facts;
  facts.signature_ok = bytes.size() >= kHeaderSize && std::memcmp(bytes.data(), kSignature, 4) == 0;
  if (!facts.signature_ok) {
    return facts;
  }
  const uint32_t stream_count = Word(bytes, 8).value_or(0);
  const uint32_t directory = Word(bytes, 12).value_or(0);
  for (uint32_t index = 0; index < stream_count; ++index) {
    const size_t entry = size_t{directory} + size_t{index} * kDirectoryEntrySize;
    // An entry past the end reads as none, which is unequal to the type, so it is skipped too.
    if (Word(bytes, entry) != kExceptionStreamType) {
      continue;
    }
    const std::optional<uint32_t> rva = Word(bytes, entry + 8);
    if (rva) {
      facts.exception_thread = Word(bytes, *rva);
      facts.exception_code = Word(bytes, size_t{*rva} + kExceptionCodeOffset);
    }
    // Only the first exception stream counts, even when its location cannot be read.
    break;
  }
  return facts;
}
