#ifndef DART_APP_ERROR_TEXT_H_
#define DART_APP_ERROR_TEXT_H_

#include <string>

// What the page says for an error reply of the "vexolt" plugin: "Erro CODE: " and what the code means,
// in Portuguese (the plugin's messages are English, for support staff); the code alone for one it does
// not know.
std::string ErrorText(const std::string& code);

#endif  // DART_APP_ERROR_TEXT_H_
