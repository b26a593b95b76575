/*
 * Takes a URL apart on its raw text and decodes the escapes afterwards, so an escaped "/" or "?"
 * does not act as a separator. Scheme and host stay undecoded. The engine path is made from the
 * decoded path by turning its slashes into backslashes.
 */
#include "format/url.h"

#include <string>
#include <string_view>

#include "platform/text.h"

namespace {

bool isSchemeChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'+' ||
         c == u'-' || c == u'.';
}

int hexValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// Runs of escaped bytes are gathered and decoded together, so multi-byte UTF-8 characters come
// out whole.
std::u16string decode(std::u16string_view text) {
  std::u16string out;
  std::string bytes;
  auto flush = [&] {
    if (!bytes.empty()) out += Text_FromUtf8(bytes);
    bytes.clear();
  };
  for (size_t i = 0; i < text.size(); ++i) {
    int high = -1, low = -1;
    // Two more units must follow, so a "%4" at the end of the text stays as it is.
    if (text[i] == u'%' && i + 2 < text.size()) {
      high = hexValue(text[i + 1]);
      low = hexValue(text[i + 2]);
    }
    if (high >= 0 && low >= 0) {
      // "%E3" gives 14 * 16 + 3 = 227. The byte waits in the run until a plain unit or the end of
      // the text flushes it.
      bytes.push_back(static_cast<char>(high * 16 + low));
      i += 2;
      continue;
    }
    flush();
    out.push_back(text[i]);
  }
  flush();
  return out;
}

}  // namespace

bool Url_crack(const char16_t* url, UrlParts* out) {
  *out = UrlParts{};
  if (!url) return false;
  std::u16string_view text(url);
  size_t colon = text.find(u"://");
  if (colon == std::u16string_view::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i)
    if (!isSchemeChar(text[i])) return false;
  out->scheme.assign(text.substr(0, colon));
  std::u16string_view rest = text.substr(colon + 3);
  size_t query = rest.find(u'?');
  // Without a '?' query is npos and substr takes all of rest.
  std::u16string_view before = rest.substr(0, query);
  if (query != std::u16string_view::npos) out->extra = decode(rest.substr(query));
  size_t slash = before.find(u'/');
  out->host.assign(before.substr(0, slash));
  if (slash != std::u16string_view::npos) out->path = decode(before.substr(slash));
  return true;
}

// Tests the prefix alone: "varne:x" passes here, though Url_crack refuses it for want of "://".
bool Url_isEngineUrl(const char16_t* text) { return text && U16_NICmp(text, u"varne:", 6) == 0; }

std::u16string Url_enginePath(const char16_t* url) {
  UrlParts parts;
  if (!Url_crack(url, &parts) || parts.path.empty()) return u"";
  // A non-empty path begins at the '/', so dropping one unit turns "/data/screen/page.svg" into
  // "data/screen/page.svg" before the loop changes the slashes.
  std::u16string path = parts.path.substr(1);
  for (char16_t& c : path)
    if (c == u'/') c = u'\\';
  return path;
}
