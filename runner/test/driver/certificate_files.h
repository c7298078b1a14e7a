#ifndef RUNNER_TEST_DRIVER_CERTIFICATE_FILES_H_
#define RUNNER_TEST_DRIVER_CERTIFICATE_FILES_H_

#include <string>

// The file |name| that make_certificate.sh made, in the folder TORQUENIX_TEST_CERTIFICATES names.
std::wstring CertificateFile(const std::wstring& name);

#endif  // RUNNER_TEST_DRIVER_CERTIFICATE_FILES_H_
