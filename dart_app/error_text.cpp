#include "error_text.h"

#include <map>

std::string ErrorText(const std::string& code) {
  static const std::map<std::string, std::string> meanings = {
      {"BAD_ARGUMENTS", "pedido inválido"},
      {"CERTIFICATE_ERROR", "não foi possível abrir o certificado"},
      {"BAD_PASSWORD", "senha inválida"},
      {"STORE_ERROR", "não foi possível abrir os certificados do Windows"},
      {"CERTIFICATE_NOT_FOUND", "certificado não encontrado"},
      {"NO_PRIVATE_KEY", "a chave privada do certificado não está disponível"},
      {"UNSUPPORTED_ALGORITHM", "algoritmo não suportado"},
      {"CANCELLED", "assinatura cancelada"},
      {"SIGNING_ERROR", "não foi possível assinar"},
  };
  const auto meaning = meanings.find(code);
  return "Erro " + code + (meaning != meanings.end() ? ": " + meaning->second : "");
}
