// Page templates and queries: the query parser, expansion of code blocks and brace expressions,
// the limits on nesting, engine URLs with escapes, paths kept inside the game folder, failing
// queries, and the calculator's scoped lock.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>
#include <utility>
#include <vector>

#include "common/peak_memory.h"
#include "format/xml.h"
#include "platform/text.h"
#include "stream/stream_io.h"
#include "svg/svg_opener.h"
#include "svg/svg_template.h"
#include "svg_fixture.h"

namespace svgtest {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(UrlQuery, PairsBecomeAttributesInOrder) {
  struct Case {
    std::u16string text;
    bool ok;
    Pairs pairs;
  } cases[] = {
      {u"?src=a.png&mesh=b", true, {{"src", "a.png"}, {"mesh", "b"}}},
      {u"src=a.png", true, {}},  // no '?': an empty param
      {u"", true, {}},
      {u"?", false, {}},
      {u"?a=1&&b=2", false, {}},
      {u"?a=", true, {{"a", ""}}},
      {u"?a=1&a=2", true, {{"a", "1"}, {"a", "2"}}},
      {u"?a=x?y/z:$", true, {{"a", "x?y/z:$"}}},
      {u"?2d=x&a.b_c=y", true, {{"2d", "x"}, {"a.b_c", "y"}}},
      {u"?mesh-src=m.x&count=5", true, {{"mesh-src", "m.x"}, {"count", "5"}}},  // '-' inside a name
      {u"?-a=1", false, {}},
      {u"?12-3=x", false, {}},
      {u"?12=x", false, {}},  // a name of digits is a number
      {u"?a=1&", false, {}},
      {u"?a", false, {}},
      {u"?=1", false, {}},
      {u"?" + std::u16string(63, u'n') + u"=1", true, {{std::string(63, 'n'), "1"}}},
      {u"?" + std::u16string(64, u'n') + u"=1", false, {}},  // a name holds 63 characters
      {u"?v=" + std::u16string(300, u'x'), true, {{"v", std::string(254, 'x')}}},  // values keep 254
  };
  for (const Case& c : cases) {
    XmlNode* param = UrlQuery_parse(c.text.c_str());
    std::string what = Text_ToUtf8(c.text.substr(0, 40));
    ASSERT_EQ(param != nullptr, c.ok) << what;
    if (!param) continue;
    EXPECT_EQ(std::u16string(XmlNode_name(param)), u"param");
    EXPECT_EQ(param->parent, nullptr);
    Pairs got;
    for (int i = 0; i < XmlNode_attrCount(param); ++i)
      got.push_back({Text_ToUtf8(XmlNode_attrName(param, i)), Text_ToUtf8(XmlNode_attrValue(param, i))});
    EXPECT_EQ(got, c.pairs) << what;
    XmlNode_delete(param);
  }
}

class SvgTemplates : public SvgTest {
protected:
  void SetUp() override {
    SvgTest::SetUp();
    SVGTemplate_install();
  }

  void Write(const std::string& rel, const std::string& text) {
    std::filesystem::create_directories((dir_ / rel).parent_path());
    std::ofstream(dir_ / rel, std::ios::binary) << text;
  }

  // The page the opener makes of a name.
  static std::u16string Page(const char16_t* name) {
    StreamIO* page = SVGTemplate_openUrl(name);
    if (!page) return u"<null>";
    std::u16string text(MemStream_Size(page) / 2, u'\0');
    MemStream_CopyOut(page, text.data(), text.size() * 2);
    StreamIO_Close(page);
    return text;
  }

  std::u16string Expand(const std::string& templateText, const std::u16string& query) {
    Write("screen/t.svg", templateText);
    return Page((u"screen\\t.svg" + query).c_str());
  }
};

TEST_F(SvgTemplates, ExpansionOfCodeBlocksAndBraces) {
  const std::string deep = "<?echo " + std::string(300, '(') + "1" + std::string(300, ')') + ";?>";
  const std::string nested = "<?echo " + std::string(100, '(') + "1" + std::string(100, ')') + ";?>";
  const std::string negated = "<?echo " + std::string(300, '-') + "1;?>";
  std::string chain = "<?echo 1";
  for (int i = 0; i < 2000; ++i) chain += "+1";
  chain += ";?>";
  const std::string longBrace = "a{" + std::string(1100, 'b') + "}c";
  struct Case {
    std::string text;
    std::u16string query;
    std::u16string want;
  } cases[] = {
      {"x={$x}", u"?x=5", u"x=5"},
      {"x={$x}", u"", u"x="},
      {"<?echo $a . 'px';?>", u"?a=3", u"3px"},
      {"<?echo 1 + 2 * 3;?>", u"", u"7"},
      {"<?echo 7 / 2;?>", u"", u"3.5"},
      {"<?echo 10 % 4;?>", u"", u"2"},
      {"<?echo 1 / 3;?>\n|<?echo 4 / 2;?>", u"", u"0.333|2"},
      {"<?echo (1 + 2) * 3;?>  <?echo -(-2);?>  <?echo 2 - -3;?>", u"", u"9 2 5"},
      {"<?echo 'abc' == 'abc';?>", u"", u"1"},
      {"<?echo 'b' != 'a';?>", u"", u"1"},
      {"<?echo 'a' != 'b';?>", u"", u"-1"},
      {"<?echo 1.0 == 1;?>  <?echo 2 != 3;?>  <?echo 'A' == 'a';?>  <?echo 'ab' != 'a';?>", u"", u"1 1 0 1"},
      {"<?echo 2 < 10;?>\n<?echo 2 >= 10;?>\n<?echo 3 <= 3;?>", u"", u"101"},
      {"<?echo $flag ? 'on' : 'off';?>", u"?flag=0", u"off"},
      {"<?echo $flag ? 'on' : 'off';?>", u"?flag=FaLsE", u"off"},
      {"<?echo $flag ? 'on' : 'off';?>", u"?flag= ", u"off"},
      {"<?echo $flag ? 'on' : 'off';?>", u"", u"off"},
      {"<?echo $flag ? 'on' : 'off';?>", u"?flag=yes", u"on"},
      // A value assigned in one block is seen by later braces and blocks.
      {"<?$a = 2; $b = $a * 3;?>\n{$b}<?echo $a . $b;?>", u"", u"626"},
      {"<?echo $x += 2;?>\n,{$x}", u"?x=1", u"3,3"},
      {"<?echo \"v={$x}!\\t\";?>", u"?X=4", u"v=4!\t"},
      {"<?echo 'no {$x}';?>", u"?x=4", u"no {$x}"},
      // A block with a syntax error writes nothing of it; copying goes on after its "?>".
      {"a<?echo 1 echo 2;?>\nb", u"", u"ab"},
      {"<?echo 'a';?>\n<?echo 'b' ?>\nc", u"", u"ac"},
      {"<?echo ;?>", u"", u"<!-- syntax error -->"},
      // The character right after "?>" is swallowed.
      {"<?echo 1;?>\nX", u"", u"1X"},
      {"\\{x} \\<?echo 1;?>", u"", u"{x} <?echo 1;?>"},
      {"a{b", u"", u"a"},
      {longBrace, u"", u"a" + std::u16string(1100 - 1023, u'b') + u"}c"},
      {"<?include 'inc.txt';?>\ndone", u"", u"done"},
      {"<?include ;?>\ndone", u"", u"done"},
      {nested, u"", u"1"},
      {deep, u"", u"<!-- syntax error -->"},
      {negated, u"", u"<!-- syntax error -->"},
      {chain, u"", u"<!-- syntax error -->"},
      {"\xE3\x81\x82\xF0\x9F\x98\x80", u"", u"\u3042\U0001F600"},
  };
  Write("screen/inc.txt", "included text");
  for (const Case& c : cases) EXPECT_EQ(Expand(c.text, c.query), c.want) << c.text.substr(0, 60);
  EXPECT_TRUE(log_->contains(u"'x' 未定義の変数を参照しました。"));
  EXPECT_TRUE(log_->contains(u"文法エラー"));
}

// Forty doublings of a value in a 600-byte template would ask for 2^40 characters: the value is
// cut at kSVGTemplateMaxValue, so the expansion ends at once in little memory. Copies of a long
// value past kSVGTemplateMaxMade characters come out empty. Both are logged.
TEST_F(SvgTemplates, ValuesAndWhatAnExpansionMakesAreBounded) {
  std::string doubling = "<?$a = 'x';\n";
  for (int i = 0; i < 40; ++i) doubling += "$a = $a . $a;\n";
  doubling += "echo $a;?>\n";
  PeakMemory memory;
  std::u16string page = Expand(doubling, u"");
  EXPECT_EQ(page, std::u16string(kSVGTemplateMaxValue, u'x'));
  EXPECT_TRUE(log_->contains(u"! template: a value was cut to 65536 characters"));
  if (memory.growth() >= 0) { EXPECT_LT(memory.growth(), 100 << 20) << "peak growth in bytes"; }
  RecordProperty("peak_growth_bytes", std::to_string(memory.growth()));

  // A surrogate pair is never split by the cut.
  std::string pairs = "<?$a = '\xF0\x9F\x98\x80';\n";
  for (int i = 0; i < 15; ++i) pairs += "$a = $a . $a;\n";  // 32768 pairs fill a value exactly
  pairs += "echo 'y' . $a;?>\n";
  page = Expand(pairs, u"");
  ASSERT_EQ(page.size(), kSVGTemplateMaxValue - 1);
  EXPECT_EQ(page.substr(page.size() - 2), u"\U0001F600");

  // Each copy of a 65536-character value costs its length: 300 of them (37.5 MiB) pass the
  // allowance, and what is made after it is empty: the later copies, and what is echoed.
  std::string copies = "<?echo 'start|';" + doubling.substr(2, doubling.rfind("echo") - 2);
  for (int i = 0; i < 300; ++i) copies += "$c" + std::to_string(i) + " = $a;\n";
  copies += "echo $c299;?>\n";
  log_->clear();
  Write("screen/t.svg", copies);
  StreamIO* in = StreamIO_Open(u"screen\\t.svg", u"UTF8_I");
  StreamIO* out = StreamIO_Open(u"", u"MEM_IO");
  ASSERT_NE(in, nullptr);
  {
    SVGTemplateSession session(u"");
    SVGTemplate_expand(u"screen\\t.svg", out, in);
    EXPECT_EQ(session.evaluate(u"$c0").size(), kSVGTemplateMaxValue);
    EXPECT_EQ(session.evaluate(u"$c299"), u"");
  }
  std::u16string made(MemStream_Size(out) / 2, u'\0');
  MemStream_CopyOut(out, made.data(), made.size() * 2);
  StreamIO_Close(out);
  StreamIO_Close(in);
  EXPECT_EQ(made, u"start|");
  EXPECT_TRUE(log_->contains(u"! template: more than 16777216 characters made; the rest is left empty"));
}

TEST_F(SvgTemplates, EngineUrlsDecodeEscapesAndStayInsideTheGameFolder) {
  Write("screen/t x.svg", "<svg id='{$x}'/>");
  EXPECT_EQ(Page(u"varne:///screen/t%20x.svg?x=%41%E3%81%82"), u"<svg id='A\u3042'/>");
  XmlDocument* doc = SVGDocument_open(u"varne:///screen/t%20x.svg?x=1");
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(doc->path, u"screen\\t x.svg");  // the reader's base path names the same file
  EXPECT_EQ(std::u16string(XmlNode_getAttr(SVGDocument_rootElement(doc), u"id")), u"1");
  XmlDocument_free(doc);

  std::string outside = "outside_" + dir_.filename().string() + ".svg";
  std::ofstream(dir_.parent_path() / outside) << "<svg id='secret'/>";
  EXPECT_EQ(Page((u"varne:///../" + Text_FromUtf8(outside) + u"?x=1").c_str()), u"");
  EXPECT_EQ(Page((u"..\\" + Text_FromUtf8(outside) + u"?x=1").c_str()), u"");
  std::filesystem::remove(dir_.parent_path() / outside);
}

TEST_F(SvgTemplates, AFailingQueryGivesNoDocument) {
  Write("screen/t.svg", "<svg/>");
  EXPECT_EQ(Page(u"screen\\t.svg?a=1&&b=2"), u"<null>");
  StreamIO* out = StreamIO_Open(u"", u"MEM_IO");
  EXPECT_FALSE(SVGTemplate_expandUrl(out, u"screen\\t.svg?=1"));
  std::u16string text(MemStream_Size(out) / 2, u'\0');
  MemStream_CopyOut(out, text.data(), text.size() * 2);
  StreamIO_Close(out);
  EXPECT_EQ(text, u"<!-- error : screen\\t.svg?=1 -->\n");
  EXPECT_EQ(SVGDocument_open(u"screen\\t.svg?a=1&&b=2"), nullptr);
  EXPECT_TRUE(log_->contains(u"i cgi error : screen\\t.svg?a=1&&b=2"));
  // A template that does not open is an empty page, not a failure.
  EXPECT_EQ(Page(u"screen\\none.svg?a=1"), u"");
}

// The template lock is free again when another thread can take it.
bool LockIsFree() {
  auto other = std::async(std::launch::async, [] {
    SVGTemplate_setVariables(u"");
    SVGTemplate_release();
  });
  return other.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

TEST_F(SvgTemplates, TheCalculatorsSessionReleasesTheLockOnEveryWayOut) {
  {
    SVGTemplateSession session(u"?amp=3&y=2");
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session.evaluate(u"$amp * 2 + $Y"), u"8");
    EXPECT_EQ(session.evaluate(u"$amp +"), u"");
  }
  EXPECT_TRUE(LockIsFree());
  {
    SVGTemplateSession session(u"?a=1&&");
    EXPECT_FALSE(session.ok());
  }
  EXPECT_TRUE(LockIsFree());
  try {
    SVGTemplateSession session(u"?a=1");
    throw 1;
  } catch (int) {
  }
  EXPECT_TRUE(LockIsFree());
}

}  // namespace
}  // namespace svgtest
