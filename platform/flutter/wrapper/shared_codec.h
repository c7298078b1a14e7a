#ifndef FLUTTER_WRAPPER_SHARED_CODEC_H_
#define FLUTTER_WRAPPER_SHARED_CODEC_H_

#include <map>
#include <memory>
#include <mutex>

#include "flutter/standard_codec_serializer.h"

namespace flutter {

// The one codec of type Codec for |serializer| (the default serializer when null), made by
// |create| on first use. The codecs are never destroyed: channels may still hold and use them
// while other static objects are torn down at exit.
template <typename Codec, typename Create>
const Codec& SharedCodec(const StandardCodecSerializer* serializer, Create create) {
  static std::mutex mutex;
  static auto* codecs = new std::map<const StandardCodecSerializer*, std::unique_ptr<Codec>>();
  if (serializer == nullptr) serializer = &StandardCodecSerializer::GetInstance();
  std::lock_guard<std::mutex> lock(mutex);
  std::unique_ptr<Codec>& codec = (*codecs)[serializer];
  if (!codec) codec = create(serializer);
  return *codec;
}

}  // namespace flutter

#endif  // FLUTTER_WRAPPER_SHARED_CODEC_H_
