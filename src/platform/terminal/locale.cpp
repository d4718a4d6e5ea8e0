#include "platform/terminal/locale.h"

#include <langinfo.h>

#include <clocale>
#include <cstring>
#include <string>

namespace dd {

bool LocaleIsUtf8() {
  // Only the character type counts: a missing locale for messages or
  // dates says nothing about what the terminal reads.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  bool utf8 = false;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    utf8 = codeset != nullptr && (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0);
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return utf8;
}

}  // namespace dd
