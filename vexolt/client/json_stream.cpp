#include "json_stream.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

namespace {

using Json = nlohmann::ordered_json;

// Bytes of a text escaped at once: the escaped piece takes at most six times as much.
constexpr std::size_t kPiece = 64 * 1024;

std::string Dumped(const Json& json) {
  return json.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool IsContinuationByte(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

// JSON's own escaping of |piece|, without the quotes around it.
void WriteEscaped(std::ostream& out, std::string_view piece) {
  const std::string escaped = Dumped(Json(std::string(piece)));
  out.write(escaped.data() + 1, static_cast<std::streamsize>(escaped.size() - 2));
}

// A text in pieces that each end where JSON's UTF-8 reading of the whole text is between two
// characters: before a byte that is no continuation byte, or after four continuation bytes, which
// no character has; so every piece reads, and is replaced where it is not UTF-8, as in the whole.
void WriteString(std::ostream& out, std::string_view text) {
  out.put('"');
  while (!text.empty()) {
    std::size_t end = std::min(text.size(), kPiece);
    if (end < text.size()) {
      std::size_t cut = end;
      while (cut > end - 4 && IsContinuationByte(text[cut])) {
        --cut;
      }
      if (!IsContinuationByte(text[cut])) {
        end = cut;
      }
    }
    WriteEscaped(out, text.substr(0, end));
    text.remove_prefix(end);
  }
  out.put('"');
}

// |elements| between |open| and |close|, each written by |write_element|, with commas between.
template <typename Elements, typename WriteElement>
void WriteSequence(std::ostream& out, char open, const Elements& elements, char close, WriteElement write_element) {
  out.put(open);
  bool first = true;
  for (const auto& element : elements) {
    if (!first) {
      out.put(',');
    }
    first = false;
    write_element(element);
  }
  out.put(close);
}

void WriteMap(std::ostream& out, const flutter::EncodableMap& map) {
  // A key that is not a string becomes its JSON text, which may equal another key's, and JSON keeps
  // one entry for both: such a map, which no plugin of ours answers with, is written whole.
  const bool string_keys = std::all_of(map.begin(), map.end(), [](const auto& entry) {
    return std::holds_alternative<std::string>(entry.first);
  });
  if (!string_keys) {
    out << Dumped(ToJson(flutter::EncodableValue(map)));
    return;
  }
  WriteSequence(out, '{', map, '}', [&out](const auto& entry) {
    WriteString(out, std::get<std::string>(entry.first));
    out.put(':');
    WriteJson(out, entry.second);
  });
}

void WriteObject(std::ostream& out, const char* key, const flutter::EncodableValue* value) {
  out.put('{');
  WriteString(out, key);
  out.put(':');
  if (value) {
    WriteJson(out, *value);
  } else {
    out << "null";
  }
  out.put('}');
}

}  // namespace

void WriteJson(std::ostream& out, const flutter::EncodableValue& value) {
  std::visit(
      [&out](const auto& content) {
        using Content = std::decay_t<decltype(content)>;
        if constexpr (std::is_same_v<Content, std::string>) {
          WriteString(out, content);
        } else if constexpr (std::is_same_v<Content, flutter::EncodableMap>) {
          WriteMap(out, content);
        } else if constexpr (std::is_same_v<Content, flutter::EncodableList>) {
          WriteSequence(out, '[', content, ']', [&out](const flutter::EncodableValue& element) {
            WriteJson(out, element);
          });
        } else if constexpr (std::is_same_v<Content, std::monostate> || std::is_arithmetic_v<Content>) {
          out << Dumped(ToJson(flutter::EncodableValue(content)));
        } else {
          // A list of numbers.
          WriteSequence(out, '[', content, ']', [&out](const auto& element) { out << Dumped(Json(element)); });
        }
      },
      static_cast<const flutter::EncodableVariant&>(value));
}

void JsonStreamReply::SuccessInternal(const flutter::EncodableValue* result) {
  kind_ = ReplyKind::kResult;
  WriteObject(out_, "result", result);
}

void JsonStreamReply::ErrorInternal(const std::string& error_code,
                                    const std::string& error_message,
                                    const flutter::EncodableValue* error_details) {
  kind_ = ReplyKind::kError;
  out_ << "{\"error\":{\"code\":";
  WriteString(out_, error_code);
  out_ << ",\"message\":";
  WriteString(out_, error_message);
  out_ << ",\"details\":";
  if (error_details) {
    WriteJson(out_, *error_details);
  } else {
    out_ << "null";
  }
  out_ << "}}";
}

void JsonStreamReply::NotImplementedInternal() {
  kind_ = ReplyKind::kNotImplemented;
  out_ << "{\"notImplemented\":true}";
}
