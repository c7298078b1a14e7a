// The name readers on names built here entry by entry, each string stored with the type and bytes a
// certificate can carry. Expected texts are written out by hand as UTF-8.

#include <gtest/gtest.h>
#include <openssl/asn1.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "name_entries.h"
#include "openssl_owners.h"

namespace {

using Asn1StringPtr = std::unique_ptr<ASN1_STRING, vexolt::OpenSslDeleter<ASN1_STRING_free>>;
using NamePtr = std::unique_ptr<X509_NAME, vexolt::OpenSslDeleter<X509_NAME_free>>;
using ObjectPtr = std::unique_ptr<ASN1_OBJECT, vexolt::OpenSslDeleter<ASN1_OBJECT_free>>;

struct Entry {
  const char* type;  // a short name ("CN") or a dotted object identifier
  int string_type;
  std::string bytes;
};

NamePtr MakeName(const std::vector<Entry>& entries) {
  NamePtr name(X509_NAME_new());
  for (const Entry& entry : entries) {
    const ObjectPtr object(OBJ_txt2obj(entry.type, 0));
    if (!object || X509_NAME_add_entry_by_OBJ(name.get(), object.get(), entry.string_type,
                                              reinterpret_cast<const unsigned char*>(entry.bytes.data()),
                                              static_cast<int>(entry.bytes.size()), -1, 0) != 1) {
      return nullptr;
    }
  }
  return name;
}

vexolt::X509Ptr MakeCertificate(const std::vector<Entry>& subject) {
  const NamePtr name = MakeName(subject);
  vexolt::X509Ptr certificate(X509_new());
  if (!name || !certificate || X509_set_subject_name(certificate.get(), name.get()) != 1) {
    return nullptr;
  }
  return certificate;
}

struct TextCase {
  const char* name;
  int string_type;
  std::string bytes;
  std::string expected;
};

TEST(Asn1Utf8TextTest, GivesUtf8ForEveryStringType) {
  using namespace std::string_literals;
  const TextCase cases[] = {
      {"UTF8String as it is", V_ASN1_UTF8STRING, "Jo\xc3\xa3o Concei\xc3\xa7\xc3\xa3o", "Jo\xc3\xa3o Concei\xc3\xa7\xc3\xa3o"},
      {"UTF8String that is not UTF-8, unchanged", V_ASN1_UTF8STRING, "ab\xff" "cd", "ab\xff" "cd"},
      {"UTF8String with a NUL, whole", V_ASN1_UTF8STRING, "abc\0def"s, "abc\0def"s},
      {"BMPString", V_ASN1_BMPSTRING, "\x00J\x00o\x00\xe3\x00o\x00 \x00\xdc\x00n"s, "Jo\xc3\xa3o \xc3\x9cn"},
      {"T61String read as ISO 8859-1", V_ASN1_T61STRING, "Jos\xe9 Concei\xe7\xe3o", "Jos\xc3\xa9 Concei\xc3\xa7\xc3\xa3o"},
      {"UniversalString beyond the BMP", V_ASN1_UNIVERSALSTRING,
       "\x00\x00\x00" "A\x00\x00\x00\xe7\x00\x00\x00 \x00\x01\xf6\x00"s, "A\xc3\xa7 \xf0\x9f\x98\x80"},
      {"PrintableString", V_ASN1_PRINTABLESTRING, "Plain Name", "Plain Name"},
      {"IA5String", V_ASN1_IA5STRING, "someone@example.org", "someone@example.org"},
      {"BMPString of odd length: not convertible, empty", V_ASN1_BMPSTRING, "\x00J\x00"s, ""},
      {"a SEQUENCE: not convertible, empty", V_ASN1_SEQUENCE, "\x0c\x03" "abc", ""},
  };
  for (const TextCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    Asn1StringPtr text(ASN1_STRING_type_new(test_case.string_type));
    ASSERT_TRUE(text);
    ASSERT_EQ(ASN1_STRING_set(text.get(), test_case.bytes.data(), static_cast<int>(test_case.bytes.size())), 1);
    EXPECT_EQ(vexolt::Asn1Utf8Text(text.get()), test_case.expected);
  }
}

TEST(ReadNameEntriesTest, OneValuePerShortNameTheLastOneWins) {
  const NamePtr name = MakeName({
      {"O", V_ASN1_UTF8STRING, "Empresa"},
      {"OU", V_ASN1_UTF8STRING, "first unit"},
      {"CN", V_ASN1_PRINTABLESTRING, "first"},
      {"OU", V_ASN1_UTF8STRING, "second unit"},
      {"CN", V_ASN1_UTF8STRING, "second"},
      // Types OpenSSL does not know share the short name of the undefined object.
      {"1.2.3.4", V_ASN1_UTF8STRING, "unknown one"},
      {"1.2.3.5", V_ASN1_UTF8STRING, "unknown two"},
  });
  ASSERT_TRUE(name);
  const std::map<std::string, std::string> expected{
      {"CN", "second"}, {"O", "Empresa"}, {"OU", "second unit"}, {"UNDEF", "unknown two"}};
  EXPECT_EQ(vexolt::ReadNameEntries(name.get()), expected);
}

TEST(ReadNameEntriesTest, EmptyNameGivesNoEntries) {
  const NamePtr name = MakeName({});
  ASSERT_TRUE(name);
  EXPECT_TRUE(vexolt::ReadNameEntries(name.get()).empty());
}

struct CommonNameCase {
  const char* name;
  std::vector<Entry> subject;
  std::string expected;
};

TEST(SubjectCommonNameTest, TheLastCommonNameUpToItsFirstNul) {
  using namespace std::string_literals;
  const CommonNameCase cases[] = {
      {"no common name", {{"O", V_ASN1_UTF8STRING, "Org"}}, ""},
      {"empty subject", {}, ""},
      {"two common names: the later one",
       {{"CN", V_ASN1_UTF8STRING, "first"}, {"O", V_ASN1_UTF8STRING, "x"}, {"CN", V_ASN1_UTF8STRING, "second"}},
       "second"},
      {"extra O and OU entries around it",
       {{"O", V_ASN1_UTF8STRING, "Org"}, {"CN", V_ASN1_UTF8STRING, "name"}, {"OU", V_ASN1_UTF8STRING, "unit"}},
       "name"},
      {"a NUL: the text before it", {{"CN", V_ASN1_UTF8STRING, "abc\0def"s}}, "abc"},
      {"BMPString", {{"CN", V_ASN1_BMPSTRING, "\x00\xc7\x00\xe3"s}}, "\xc3\x87\xc3\xa3"},
  };
  for (const CommonNameCase& test_case : cases) {
    SCOPED_TRACE(test_case.name);
    const vexolt::X509Ptr certificate = MakeCertificate(test_case.subject);
    ASSERT_TRUE(certificate);
    EXPECT_EQ(vexolt::SubjectCommonName(certificate.get()), test_case.expected);
  }
}

}  // namespace
