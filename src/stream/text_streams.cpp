// The text stream classes: UTF-8 in and out, code page 932 in and out, UTF-16 in either byte
// order, and XML_I (the ANSI bytes of each character, for the XML parser).
//
// These work item by item through getc and serve text files of modest size.
#include <cstring>
#include <string>

#include "platform/debug_log.h"
#include "platform/text.h"
#include "stream/stream_io.h"

namespace {

// One byte of the inner stream through its getc, or a one-byte read when it has none.
int innerByte(StreamIO* inner) {
  if (inner->cls->getc) return inner->cls->getc(inner->object);
  unsigned char b;
  return StreamIO_Read(inner, &b, 1) == 1 ? b : -1;
}

// Opens the inner stream of UTF8_I, UTF8_O and XML_I: a parameter names the class that opens
// the same path, no parameter opens the path as fallbackClass.
StreamIO* openNamedInner(const StreamArg& arg, const char16_t* parameter, const char16_t* fallbackClass) {
  if (!arg.path) return nullptr;
  return StreamIO_Open(arg.path, parameter ? parameter : fallbackClass);
}

// Converts one UTF-16 unit to code page 932: one or two bytes, '?' when it has no mapping.
int unitToCp932(char16_t unit, unsigned char out[2]) {
  std::string bytes;
  if (unit >= 0xD800 && unit <= 0xDFFF) unit = u'?';
  if (unit < 0x80) {
    out[0] = static_cast<unsigned char>(unit);
    return 1;
  }
  if (!Text_ToCp932(std::u16string_view(&unit, 1), &bytes) || bytes.empty() || bytes.size() > 2) {
    out[0] = '?';
    return 1;
  }
  std::memcpy(out, bytes.data(), bytes.size());
  return int(bytes.size());
}

// ---- UTF8_I / UTF8_O ------------------------------------------------------------------------

void* utf8i_open(const StreamArg& arg, const char16_t* parameter) {
  return openNamedInner(arg, parameter, u"FILE");
}

// Decodes the UTF-8 forms of up to six bytes without checking continuation bytes (each adds its
// low six bits). A sequence cut by the end of the stream ends the stream.
int utf8i_getc(void* object) {
  auto* inner = static_cast<StreamIO*>(object);
  int lead = innerByte(inner);
  if (lead < 0) return -1;
  int more;
  uint32_t value;
  if (lead < 0x80) return lead;
  if (lead < 0xE0) { more = 1; value = lead & 0x1F; }
  else if (lead < 0xF0) { more = 2; value = lead & 0x0F; }
  else if (lead < 0xF8) { more = 3; value = lead & 0x07; }
  else if (lead < 0xFC) { more = 4; value = lead & 0x03; }
  else if (lead < 0xFE) { more = 5; value = lead & 0x01; }
  else return lead;
  while (more-- > 0) {
    int next = innerByte(inner);
    if (next < 0) return -1;
    value = (value << 6) | uint32_t(next & 0x3F);
  }
  return int(value & 0x7FFFFFFF);
}

// Only a rewind is supported.
int utf8i_seek(void* object, int offset, int whence) {
  if (offset != 0 || whence != 0) return 1;
  return StreamIO_Seek(static_cast<StreamIO*>(object), 0, 0);
}

// The inner stream's result: a failure below (a damaged inflated stream, a write that could not
// be completed) is the filter's too.
int inner_close(void* object) { return StreamIO_Close(static_cast<StreamIO*>(object)); }

void* utf8o_open(const StreamArg& arg, const char16_t* parameter) {
  return openNamedInner(arg, parameter, u"FILE_O");
}

// Each UTF-16 unit is encoded by itself; the halves of a surrogate pair become two sequences.
int utf8o_write(void* object, const void* buffer, int count) {
  auto* inner = static_cast<StreamIO*>(object);
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::string out;
  out.reserve(size_t(count) * 3 / 2);
  for (int i = 0; i + 1 < count; i += 2) {
    unsigned unit = in[i] | (in[i + 1] << 8);
    if (unit < 0x80) {
      out.push_back(char(unit));
    } else if (unit < 0x800) {
      out.push_back(char(0xC0 | (unit >> 6)));
      out.push_back(char(0x80 | (unit & 0x3F)));
    } else {
      out.push_back(char(0xE0 | (unit >> 12)));
      out.push_back(char(0x80 | ((unit >> 6) & 0x3F)));
      out.push_back(char(0x80 | (unit & 0x3F)));
    }
  }
  if (!out.empty()) StreamIO_Write(inner, out.data(), int(out.size()));
  return count;
}

// ---- XML_I -----------------------------------------------------------------------------------

struct XmlIn {
  StreamIO* inner;
  unsigned char bytes[2];
  int pending;  // bytes still to deliver
  int next;     // index of the next one
};

void* xmli_open(const StreamArg& arg, const char16_t* parameter) {
  StreamIO* inner = openNamedInner(arg, parameter, u"UTF8_I");
  if (!inner) return nullptr;
  return new XmlIn{inner, {0, 0}, 0, 0};
}

int xmli_getc(void* object) {
  auto* x = static_cast<XmlIn*>(object);
  if (x->pending == 0) {
    int item = StreamIO_Getc(x->inner);
    if (item < 0) return -1;
    x->pending = unitToCp932(char16_t(item & 0xFFFF), x->bytes);
    x->next = 0;
  }
  --x->pending;
  return x->bytes[x->next++];
}

int xmli_close(void* object) {
  auto* x = static_cast<XmlIn*>(object);
  StreamIO_Close(x->inner);
  delete x;
  return 0;
}

// ---- MBC_I / MBC_O / TC_I --------------------------------------------------------------------

void* mbci_open(const StreamArg& arg, const char16_t* parameter) {
  return StreamFilter_openInner(arg, parameter, u"FILE");
}

bool isCp932Lead(int b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

int mbci_getc(void* object) {
  auto* inner = static_cast<StreamIO*>(object);
  int b = innerByte(inner);
  if (b < 0) return -1;
  if (b < 0x80) return b;
  char bytes[2] = {char(b), 0};
  size_t n = 1;
  if (isCp932Lead(b)) {
    int second = innerByte(inner);
    if (second < 0) return -1;
    bytes[1] = char(second);
    n = 2;
  }
  std::u16string unit;
  if (!Text_FromCp932(std::string_view(bytes, n), &unit) || unit.empty()) return 0;
  return unit[0];
}

int inner_tell(void* object) { return StreamIO_Tell(static_cast<StreamIO*>(object)); }

int inner_seek(void* object, int offset, int whence) {
  return StreamIO_Seek(static_cast<StreamIO*>(object), offset, whence);
}

void* mbco_open(const StreamArg& arg, const char16_t*) { return openNamedInner(arg, nullptr, u"FILE_O"); }

int mbco_write(void* object, const void* buffer, int count) {
  const auto* in = static_cast<const unsigned char*>(buffer);
  std::string out;
  for (int i = 0; i + 1 < count; i += 2) {
    unsigned char bytes[2];
    int n = unitToCp932(char16_t(in[i] | (in[i + 1] << 8)), bytes);
    out.append(reinterpret_cast<char*>(bytes), size_t(n));
  }
  if (!out.empty()) StreamIO_Write(static_cast<StreamIO*>(object), out.data(), int(out.size()));
  return count;
}

int tci_getc(void* object) {
  auto* inner = static_cast<StreamIO*>(object);
  int b0 = innerByte(inner);
  if (b0 < 0) return -1;
  int b1 = innerByte(inner);
  if (b1 < 0) return -1;
  return b0 + 256 * b1;
}

// ---- WC_I ------------------------------------------------------------------------------------

struct WideIn {
  StreamIO* inner;
  bool swapped;
};

// "@..." takes over the caller's reference to the given stream; another parameter names the
// inner class; without one the inner class is "CLI", which no class answers to.
void* wci_open(const StreamArg& arg, const char16_t* parameter) {
  StreamIO* inner;
  if (parameter && parameter[0] == u'@') {
    inner = arg.stream;
  } else {
    if (!arg.path) return nullptr;
    inner = StreamIO_Open(arg.path, parameter ? parameter : u"CLI");
  }
  if (!inner) return nullptr;
  auto* w = new WideIn{inner, false};
  int b0 = innerByte(inner);
  int b1 = b0 < 0 ? -1 : innerByte(inner);
  if (b0 >= 0 && b1 >= 0 && b0 + 256 * b1 == 0xFFFE) w->swapped = true;
  return w;
}

int wci_getc(void* object) {
  auto* w = static_cast<WideIn*>(object);
  int b0 = innerByte(w->inner);
  if (b0 < 0) return -1;
  int b1 = innerByte(w->inner);
  if (b1 < 0) return -1;
  return w->swapped ? 256 * b0 + b1 : b0 + 256 * b1;
}

int wci_close(void* object) {
  auto* w = static_cast<WideIn*>(object);
  StreamIO_Close(w->inner);
  delete w;
  return 0;
}

}  // namespace

void TextStreams_register() {
  StreamIOClass u8i;
  u8i.getc = utf8i_getc;
  u8i.seek = utf8i_seek;
  u8i.open = utf8i_open;
  u8i.close = inner_close;
  StreamIOClass_setName(u8i, u"UTF8_I");
  StreamIO_RegisterClass(u8i);

  StreamIOClass u8o;
  u8o.write = utf8o_write;
  u8o.open = utf8o_open;
  u8o.close = inner_close;
  StreamIOClass_setName(u8o, u"UTF8_O");
  StreamIO_RegisterClass(u8o);

  StreamIOClass xml;
  xml.getc = xmli_getc;
  xml.open = xmli_open;
  xml.close = xmli_close;
  StreamIOClass_setName(xml, u"XML_I");
  StreamIO_RegisterClass(xml);

  StreamIOClass mbci;
  mbci.getc = mbci_getc;
  mbci.tell = inner_tell;
  mbci.seek = inner_seek;
  mbci.open = mbci_open;
  mbci.close = inner_close;
  StreamIOClass_setName(mbci, u"MBC_I");
  StreamIO_RegisterClass(mbci);

  StreamIOClass mbco;
  mbco.write = mbco_write;
  mbco.open = mbco_open;
  mbco.close = inner_close;
  StreamIOClass_setName(mbco, u"MBC_O");
  StreamIO_RegisterClass(mbco);

  StreamIOClass tci;
  tci.getc = tci_getc;
  tci.tell = inner_tell;
  tci.seek = inner_seek;
  tci.open = mbci_open;
  tci.close = inner_close;
  StreamIOClass_setName(tci, u"TC_I");
  StreamIO_RegisterClass(tci);

  StreamIOClass wci;
  wci.getc = wci_getc;
  wci.open = wci_open;
  wci.close = wci_close;
  StreamIOClass_setName(wci, u"WC_I");
  StreamIO_RegisterClass(wci);
}
