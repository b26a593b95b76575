// Engine URLs and page templates. A document name that carries a query ("varne:///data/
// picture/chara/a/template.svg?dress=b&exp=c", or a path followed by "?name=value&...") names a
// page template: the page is the template copied into memory while its embedded code runs with
// the query's pairs as variables. The document reader hands every such name to
// SVGTemplate_openUrl (installed by SVGTemplate_install). The same expression engine serves
// other modules as a calculator (SVGTemplateSession), and UrlQuery_parse turns a query into an
// XML element "param" with one attribute per pair.
//
// Template text: "<?" starts a code block of statements ("echo" expression ";", "include"
// string ";", expression ";") up to "?>" (the character right after "?>" is swallowed); "{expr}"
// writes the value of an expression; a backslash writes the next character as it stands. Values
// are texts; numbers are read as f32 and written with three decimals at most ("%.3f", trailing
// zeros dropped). Expressions: assignment (= *= /= %= += -= <<= >>=), conditional ?:, one
// concatenation '.', == != (numbers when both texts are numeric, else texts), < <= > >=, + -,
// * / %, unary minus, numbers, 'strings' and "strings with {$name}", $variables and parentheses.
// Undefined variables are logged and read as empty.
//
// Limits: query names at most 63 characters (a longer one is a syntax error), query values and
// tokens 254 (more is read and dropped), code tokens 1022 (likewise), a brace expression 1022
// (an unclosed brace drops what it collected), parentheses and unary minus nested at most
// kSVGTemplateMaxNesting deep and expression trees at most kSVGTemplateMaxTreeDepth deep (a
// parse error beyond). A value is at most kSVGTemplateMaxValue characters: a longer
// concatenation is cut there. What one use of the engine makes (concatenations, values
// assigned, values echoed or written from braces) may add up to kSVGTemplateMaxMade characters;
// past that, each of them is empty. Both are logged once per use, and bound the time and the
// memory of an expansion whatever its code does (forty doublings of a value would otherwise ask
// for 2^40 characters). Echoed values and comments are otherwise written whole.
//
// Threads: one template lock serialises every use of the engine; it is held from
// SVGTemplate_setVariables to SVGTemplate_release (SVGTemplateSession holds it for a scope).
// Template and include paths open through the stream manager, whose resolver keeps them inside
// the game's roots.
#pragma once
#include <string>

struct StreamIO;
struct XmlNode;

constexpr int kSVGTemplateMaxNesting = 256;
constexpr int kSVGTemplateMaxTreeDepth = 1024;
// A page names pictures, paths and short texts: 64 Ki characters hold any value such a page
// builds, and the whole making stays within 16 Mi characters (32 MiB).
constexpr size_t kSVGTemplateMaxValue = size_t(1) << 16;
constexpr size_t kSVGTemplateMaxMade = size_t(1) << 24;

// A new element "param" without parent, one attribute per pair in order (repeated names give
// repeated attributes); no attributes for a text that does not start with '?'. Null on a
// syntax error ("?" alone, "?a=1&&b=2", a name that is a number or too long). A name may hold
// '-' after its first character ("mesh-src").
XmlNode* UrlQuery_parse(const char16_t* text);

// Enters the template lock, starts the variables afresh and defines one per pair (a later pair
// overwrites an earlier one). True also for a text without '?'; false on a syntax error. The
// lock stays held in every case until SVGTemplate_release.
bool SVGTemplate_setVariables(const char16_t* query);
// One expression evaluated with the current variables; "" when it has an error.
std::u16string SVGTemplate_evaluate(const char16_t* text);
// Frees the variables and leaves the template lock.
void SVGTemplate_release();
void SVGTemplate_setVariable(const char16_t* name, const char16_t* value);

// The calculator's scoped use: the variables of the query while it lives, released on every
// way out of the scope (exceptions included).
class SVGTemplateSession {
public:
  explicit SVGTemplateSession(const char16_t* query) : ok_(SVGTemplate_setVariables(query)) {}
  ~SVGTemplateSession() { SVGTemplate_release(); }
  SVGTemplateSession(const SVGTemplateSession&) = delete;
  SVGTemplateSession& operator=(const SVGTemplateSession&) = delete;
  bool ok() const { return ok_; }  // the query was read
  std::u16string evaluate(const char16_t* text) const { return SVGTemplate_evaluate(text); }

private:
  bool ok_;
};

// A new "MEM_IO" stream holding the expanded page (the caller rewinds and closes it); null
// after a query error.
StreamIO* SVGTemplate_openUrl(const char16_t* name);
// Expands the template a name names into out: a name holding '\' (or any other name that is no
// URL) is the template path up to its first '?', the rest the query; an engine URL is split
// with Url_crack (escapes decoded), its path being the template path. A query error writes
// "<!-- error : NAME -->" and gives false; a template that does not open leaves out empty.
bool SVGTemplate_expandUrl(StreamIO* out, const char16_t* name);
// Copies in to out, running code blocks and brace expressions (the variables already set).
void SVGTemplate_expand(const char16_t* templatePath, StreamIO* out, StreamIO* in);
// One code block, right after its "<?" was read from in.
void SVGTemplate_runCodeBlock(StreamIO* out, StreamIO* in);

// Makes SVGTemplate_openUrl the document reader's page generator.
void SVGTemplate_install();
