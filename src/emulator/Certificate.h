#pragma once

#include <string>

namespace vantu::emulator {

// Writes a fresh self-signed P-256 certificate for CN=localhost (subjectAltName
// DNS:localhost and IP:127.0.0.1, valid two days) and its private key. The key file
// is created with mode 0600. Answers an empty text on success, else the reason.
std::string writeSelfSignedCertificate(const std::string& certPath, const std::string& keyPath);

}  // namespace vantu::emulator
