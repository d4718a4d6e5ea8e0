// What the user's locale says about the characters the terminal reads.
#pragma once

namespace dd {

// The locale's character set, as the user's settings choose it (LC_ALL,
// LC_CTYPE, LANG), is UTF-8. The program itself keeps the C locale.
bool LocaleIsUtf8();

}  // namespace dd
