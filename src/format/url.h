// Splitting engine URLs ("varne:///data/screen/page.svg?x=1"): the stand-in of the platform's
// URL cracker for the one use the engine has for it, taking a URL apart with its escapes
// decoded. The document reader and the page templates both split through it, so a document's
// base path and the template it expands name the same file.
#pragma once
#include <string>

struct UrlParts {
  std::u16string scheme;  // before "://"
  std::u16string host;    // up to the next '/', '?' or the end
  std::u16string path;    // from that '/' up to the '?' ("" when none)
  std::u16string extra;   // from the '?' on ("" when none)
};

// False when the text is no URL (no scheme of letters, digits, '+', '-' or '.' followed by
// "://"). Percent escapes ("%E3%81%82") in the path and the extra part are decoded as UTF-8
// bytes; a '%' not followed by two hex digits stays as it is.
bool Url_crack(const char16_t* url, UrlParts* out);
// Whether the text starts with the engine's scheme "varne:" (any letter case).
bool Url_isEngineUrl(const char16_t* text);
// The file path an engine URL names: its path with every '/' turned into '\' and the leading
// separator dropped ("" when the text is no URL).
std::u16string Url_enginePath(const char16_t* url);
