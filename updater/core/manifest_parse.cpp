/*
 * Turns the payload's JSON into a Manifest, or into one sentence that says why not. ParseManifest
 * wraps ReadManifest, which parses the text strictly, collects the top-level fields through a
 * FieldReader, checks the forms of their values, and then does the same for the nested setup
 * object. A reader keeps its first failure and answers nothing afterwards, so a whole batch of
 * fields is read before failure() is tested once. No field may be dereferenced before that test.
 */
#include "core/manifest_parse.h"

#include <algorithm>
#include <exception>

#include "core/dsse.h"
#include "core/rfc3339.h"
#include "core/strict_json.h"
#include "core/url_policy.h"

namespace torquenix::update {

namespace {

using Json = nlohmann::json;

// Reads the fields of one JSON object, each of its type; the first field that fails names the reason.
class FieldReader {
 public:
  // Keeps a reference to the object, which must outlive the reader. The prefix goes before field
  // names in failure texts, as in "setup.size".
  FieldReader(const Json& object, std::string prefix) : object_(object), prefix_(std::move(prefix)) {}

  // The pointer leads into the parsed JSON, not to a copy, so it lasts only as long as that JSON
  // does.
  const std::string* String(const char* name) {
    const Json* field = Find(name, "a string", &Json::is_string);
    return field ? &field->get_ref<const std::string&>() : nullptr;
  }

  std::optional<std::uint64_t> Unsigned(const char* name) {
    // The JSON library stores a number as unsigned only when it is written as a non-negative
    // integer that fits 64 bits. So -1, 1.0 and 1e3 are all refused here, not converted.
    const Json* field = Find(name, "a non-negative integer", &Json::is_number_unsigned);
    return field ? std::optional(field->get<std::uint64_t>()) : std::nullopt;
  }

  std::optional<bool> Boolean(const char* name) {
    const Json* field = Find(name, "true or false", &Json::is_boolean);
    return field ? std::optional(field->get<bool>()) : std::nullopt;
  }

  const Json* Object(const char* name) { return Find(name, "an object", &Json::is_object); }

  bool Has(const char* name) const { return object_.contains(name); }

  // Records that |name| holds a value of the right type but the wrong form.
  void Refuse(const char* name, const char* should_be) { Fail(name, should_be); }

  const std::optional<std::string>& failure() const { return failure_; }

 private:
  const Json* Find(const char* name, const char* type, bool (Json::*is_type)() const noexcept) {
    // After one failure nothing more is looked up, so the reported reason is about the first bad
    // field in reading order.
    if (failure_) {
      return nullptr;
    }
    const auto field = object_.find(name);
    if (field == object_.end() || !((*field).*is_type)()) {
      Fail(name, type);
      return nullptr;
    }
    return &*field;
  }

  void Fail(const char* name, const char* should_be) {
    if (!failure_) {
      failure_ = "the manifest's " + prefix_ + name + " is missing or not " + should_be;
    }
  }

  const Json& object_;
  std::string prefix_;
  std::optional<std::string> failure_;
};

bool IsLowerHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

// "19.1.2": three decimal numbers from 0 to 65535, as the first three of a file version.
bool IsThreePartVersion(std::string_view text) { return FileVersion::Parse(std::string(text) + ".0").has_value(); }

std::variant<Manifest, std::string> ReadManifest(std::string_view payload) {
  auto parsed = ParseStrictJson(payload, kMaxJsonDepth);
  if (const auto* reason = std::get_if<std::string>(&parsed)) {
    return "the manifest is " + *reason;
  }
  const Json& json = std::get<Json>(parsed);
  if (!json.is_object()) {
    return std::string("the manifest is not a JSON object");
  }
  Manifest manifest;
  FieldReader fields(json, "");
  const std::string* product = fields.String("product");
  const std::string* platform = fields.String("platform");
  const auto sequence = fields.Unsigned("sequence");
  const std::string* issued = fields.String("issued");
  const std::string* expires = fields.String("expires");
  const std::string* version = fields.String("version");
  const std::string* build = fields.String("build");
  const auto critical = fields.Boolean("critical");
  const Json* setup = fields.Object("setup");
  // Asking for an absent field records a failure, so the optional one is looked for first. A
  // notesUrl that is present but null still fails, as it is not a string.
  const std::string* notes_url = fields.Has("notesUrl") ? fields.String("notesUrl") : nullptr;
  // Past this point every required field holds a value, and a null notes_url can only mean that
  // the field was absent.
  if (fields.failure()) {
    return *fields.failure();
  }
  manifest.product = *product;
  manifest.platform = *platform;
  manifest.sequence = *sequence;
  manifest.critical = *critical;
  const auto issued_time = ParseRfc3339Utc(*issued);
  const auto expires_time = ParseRfc3339Utc(*expires);
  const auto build_version = FileVersion::Parse(*build);
  if (!issued_time) {
    fields.Refuse("issued", "an RFC 3339 UTC time");
  } else if (!expires_time) {
    fields.Refuse("expires", "an RFC 3339 UTC time");
  } else if (!IsThreePartVersion(*version)) {
    fields.Refuse("version", "a version of three numbers");
  } else if (!build_version) {
    fields.Refuse("build", "a file version of four numbers");
  } else if (notes_url && !IsHttpsUrl(*notes_url)) {
    fields.Refuse("notesUrl", "an https URL");
  }
  if (fields.failure()) {
    return *fields.failure();
  }
  manifest.issued = *issued_time;
  manifest.expires = *expires_time;
  manifest.version = *version;
  manifest.build = *build_version;
  if (notes_url) {
    manifest.notes_url = *notes_url;
  }

  FieldReader setup_fields(*setup, "setup.");
  const std::string* url = setup_fields.String("url");
  const auto size = setup_fields.Unsigned("size");
  const std::string* sha256 = setup_fields.String("sha256");
  // The length has to be tested as well, because IsLowerHex accepts an empty or short text.
  if (!setup_fields.failure() && (sha256->size() != 64 || !IsLowerHex(*sha256))) {
    setup_fields.Refuse("sha256", "64 lower-case hex digits");
  }
  // Only the length is checked here; the scheme and host of the setup URL are not looked at.
  if (!setup_fields.failure() && url->size() > kMaxUrlLength) {
    setup_fields.Refuse("url", "a URL of at most 2048 characters");
  }
  if (setup_fields.failure()) {
    return *setup_fields.failure();
  }
  manifest.setup = SetupFile{*url, *size, *sha256};
  return manifest;
}

}  // namespace

// Turns any standard exception from the reading, such as a failed allocation, into a reason, so
// that callers have only the returned variant to handle.
std::variant<Manifest, std::string> ParseManifest(std::string_view payload) {
  try {
    return ReadManifest(payload);
  } catch (const std::exception&) {
    return std::string("the manifest could not be read (out of memory)");
  }
}

}  // namespace torquenix::update
