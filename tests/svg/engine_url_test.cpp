// Engine URLs taken apart (the splitter of the format group that the page templates and the
// document reader share): scheme, host, path and extra part, escapes decoded as UTF-8, and the
// file path an engine URL names.
#include <gtest/gtest.h>

#include <string>

#include "format/url.h"
#include "platform/text.h"

namespace {

TEST(Url, CrackSplitsAndDecodes) {
  struct Case {
    const char16_t* url;
    bool ok;
    const char16_t* scheme;
    const char16_t* host;
    const char16_t* path;
    const char16_t* extra;
  } cases[] = {
      {u"varne:///data/picture/a/template.svg?dress=b&exp=c", true, u"varne", u"", u"/data/picture/a/template.svg",
       u"?dress=b&exp=c"},
      {u"varne://screen/sub/t.svg?x=1", true, u"varne", u"screen", u"/sub/t.svg", u"?x=1"},
      {u"varne:///a%20b/%E3%81%82.svg?v=%41%2", true, u"varne", u"", u"/a b/\u3042.svg", u"?v=A%2"},
      {u"varne:///100%/x%zz", true, u"varne", u"", u"/100%/x%zz", u""},
      {u"varne://host", true, u"varne", u"host", u"", u""},
      {u"varne://host?q", true, u"varne", u"host", u"", u"?q"},
      {u"data\\screen\\t.svg?x=1", false, u"", u"", u"", u""},
      {u"://x", false, u"", u"", u"", u""},
      {u"va rne://x/y", false, u"", u"", u"", u""},
      {u"varne:x", false, u"", u"", u"", u""},
  };
  for (const Case& c : cases) {
    UrlParts parts;
    EXPECT_EQ(Url_crack(c.url, &parts), c.ok) << Text_ToUtf8(c.url);
    EXPECT_EQ(parts.scheme, c.scheme) << Text_ToUtf8(c.url);
    EXPECT_EQ(parts.host, c.host) << Text_ToUtf8(c.url);
    EXPECT_EQ(parts.path, c.path) << Text_ToUtf8(c.url);
    EXPECT_EQ(parts.extra, c.extra) << Text_ToUtf8(c.url);
  }
  UrlParts none;
  EXPECT_FALSE(Url_crack(nullptr, &none));
}

TEST(Url, EnginePaths) {
  EXPECT_TRUE(Url_isEngineUrl(u"VARNE:///x"));
  EXPECT_FALSE(Url_isEngineUrl(u"http://x"));
  EXPECT_FALSE(Url_isEngineUrl(u"var"));
  EXPECT_EQ(Url_enginePath(u"varne:///data/screen/a%20b.svg?x=1"), u"data\\screen\\a b.svg");
  EXPECT_EQ(Url_enginePath(u"varne://screen/sub/t.svg"), u"sub\\t.svg");
  EXPECT_EQ(Url_enginePath(u"varne:///../x.svg"), u"..\\x.svg");  // the resolver refuses it later
  EXPECT_EQ(Url_enginePath(u"varne://host"), u"");
}

}  // namespace
