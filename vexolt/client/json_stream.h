#ifndef VEXOLT_CLIENT_JSON_STREAM_H_
#define VEXOLT_CLIENT_JSON_STREAM_H_

#include <flutter/encodable_value.h>
#include <flutter/method_result.h>

#include <ostream>

#include "json_reply.h"

// A method result that writes the answer to a stream as it walks it, in exactly the text that
// JsonReply's object gives with dump(-1, ' ', false, replace): its texts are escaped piece by piece
// straight from the decoded answer, so that neither a JSON tree of the answer nor the text of all of it
// is held beside the answer (a reply of large texts would otherwise take several times their size:
// every control character becomes six bytes). vexolt-cli prints with it.
class JsonStreamReply : public flutter::MethodResult<flutter::EncodableValue> {
 public:
  explicit JsonStreamReply(std::ostream& out) : out_(out) {}

  ReplyKind kind() const { return kind_; }

 protected:
  void SuccessInternal(const flutter::EncodableValue* result) override;
  void ErrorInternal(const std::string& error_code,
                     const std::string& error_message,
                     const flutter::EncodableValue* error_details) override;
  void NotImplementedInternal() override;

 private:
  std::ostream& out_;
  ReplyKind kind_ = ReplyKind::kNone;
};

// |value| as ToJson(value).dump(-1, ' ', false, replace) writes it.
void WriteJson(std::ostream& out, const flutter::EncodableValue& value);

#endif  // VEXOLT_CLIENT_JSON_STREAM_H_
