// Subcommands that show what the text-format readers make of a file: xml, json, csv.
#include <cstdio>
#include <memory>
#include <string>

#include "base/str_pool.h"
#include "commands.h"
#include "format/csv.h"
#include "format/json.h"
#include "format/xml.h"
#include "platform/format.h"
#include "platform/text.h"

namespace {

// Reports its own errors, so callers just return 1. argv[0] is the subcommand's name, which lets
// the three commands share one usage line.
bool Load(int argc, char** argv, std::string* bytes) {
  if (argc != 2) {
    fprintf(stderr, "usage: varnetool %s FILE\n", argv[0]);
    return false;
  }
  if (!Tool_ReadFile(argv[1], bytes)) {
    fprintf(stderr, "varnetool: cannot read %s\n", argv[1]);
    return false;
  }
  return true;
}

// Shows control characters and quotes so that every value stays on one line.
std::u16string Quote(const char16_t* s) {
  std::u16string out = u"\"";
  for (; *s; s++) {
    // Escaping the backslash as well keeps a literal backslash followed by n distinct from a real
    // newline. Newline is tested before the general control range, which would otherwise catch it;
    // a tab comes out as \x09.
    if (*s == '"' || *s == '\\') out += u'\\', out += *s;
    else if (*s == '\n') out += u"\\n";
    else if (*s < 0x20) out += Fmt_String(u"\\x%02x", unsigned(*s));
    else out += *s;
  }
  return out + u"\"";
}

// Prints a node before its children, two spaces deeper per level.
void DumpXml(const XmlNode* node, int depth, std::u16string* out) {
  std::u16string indent(size_t(depth) * 2, u' ');
  // A nameless node is printed as one line of text and ends there; its children are not visited.
  if (StrPool_isEmpty(node->name)) {
    *out += indent + u"text " + Quote(XmlNode_getAttr(node, u"")) + u"\n";
    return;
  }
  *out += indent + u"<" + XmlNode_name(node) + u">\n";
  // Attributes are indented as far as child elements; the @ tells them apart.
  for (int i = 0; i < XmlNode_attrCount(node); i++)
    *out += indent + u"  @" + XmlNode_attrName(node, i) + u" = " + Quote(XmlNode_attrValue(node, i)) + u"\n";
  for (const XmlNode* c : node->children) DumpXml(c, depth + 1, out);
}

int RunXml(int argc, char** argv) {
  std::string bytes;
  if (!Load(argc, argv, &bytes)) return 1;
  std::u16string path = Text_FromUtf8(argv[1]);
  XmlDocument* doc = XmlDocument_parseUtf8(bytes, path.c_str());
  std::u16string out;
  // The root only holds the top-level nodes and is not printed itself, so these start at depth 0.
  for (const XmlNode* c : doc->root->children) DumpXml(c, 0, &out);
  Tool_Print(out);
  XmlDocument_free(doc);
  return 0;
}

// Starts on the current line, as the caller has already written the indent and any key, and ends
// with a newline for every kind of value. The indent is therefore used only for members, items and
// closing brackets.
void DumpJson(const json::Value* v, int depth, std::u16string* out) {
  std::u16string indent(size_t(depth) * 2, u' ');
  switch (v->type) {
    case json::kNull: *out += u"null\n"; break;
    // %g keeps six significant digits, so 1234567 shows as 1.23457e+06.
    case json::kNumber:
      *out += Fmt_String(u"%g\n", double(static_cast<const json::NumberValue*>(v)->value));
      break;
    case json::kString: *out += Quote(static_cast<const json::StringValue*>(v)->value.c_str()) + u"\n"; break;
    case json::kObject:
      *out += u"{\n";
      for (const auto& [k, m] : static_cast<const json::ObjectValue*>(v)->members) {
        *out += indent + u"  " + Quote(k.c_str()) + u": ";
        DumpJson(m.get(), depth + 1, out);
      }
      *out += indent + u"}\n";
      break;
    case json::kArray:
      *out += u"[\n";
      for (const auto& item : static_cast<const json::ArrayValue*>(v)->items) {
        *out += indent + u"  ";
        DumpJson(item.get(), depth + 1, out);
      }
      *out += indent + u"]\n";
      break;
  }
}

int RunJson(int argc, char** argv) {
  std::string bytes;
  if (!Load(argc, argv, &bytes)) return 1;
  // The pointer owns the whole tree; DumpJson only borrows from it. Null means the reader refused
  // the text.
  std::unique_ptr<json::Value> v(json_parseUtf8(bytes));
  if (!v) {
    fprintf(stderr, "varnetool: %s: not a document the JSON reader accepts\n", argv[1]);
    return 1;
  }
  std::u16string out;
  DumpJson(v.get(), 0, &out);
  Tool_Print(out);
  return 0;
}

int RunCsv(int argc, char** argv) {
  std::string bytes;
  if (!Load(argc, argv, &bytes)) return 1;
  std::u16string text;
  // Falling back is not an error: the notice goes to stderr, stdout carries only the table, and
  // the exit code stays 0.
  if (!Text_FromCp932(bytes, &text)) {
    fprintf(stderr, "varnetool: %s is not CP932 text; reading it as UTF-8\n", argv[1]);
    text = Text_FromUtf8(bytes);
  }
  CsvTable* t = CSV_ReadText(text);
  std::u16string out;
  // Each row is walked by its own cell count, so rows of unequal length print as they are. Row and
  // cell numbers start at 0.
  for (size_t r = 0; r < t->rows.size(); r++) {
    out += Fmt_String(u"row %d (%d cells)\n", int(r), int(t->rows[r].size()));
    for (size_t c = 0; c < t->rows[r].size(); c++)
      out += Fmt_String(u"  [%d] ", int(c)) + Quote(t->rows[r][c].c_str()) + u"\n";
  }
  Tool_Print(out);
  CSV_Free(t);
  return 0;
}

}  // namespace

VARNETOOL_COMMAND(xml, "xml FILE     print the XML tree the parser builds (elements, attributes, text)", RunXml);
VARNETOOL_COMMAND(json, "json FILE    print the JSON value the reader builds", RunJson);
VARNETOOL_COMMAND(csv, "csv FILE     print the rows and cells of a CP932 table", RunCsv);
