#include "base/path.h"

#include <vector>

namespace {
bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/' || c == u'|'; }
}  // namespace

const char16_t* Path_GetFileName(const char16_t* path) {
  if (!path) return nullptr;
  const char16_t* name = path;
  for (const char16_t* p = path; *p; ++p)
    if (IsSeparator(*p)) name = p + 1;
  return name;
}

const char16_t* Path_GetExtension(const char16_t* path) {
  const char16_t* dot = nullptr;
  const char16_t* p = Path_GetFileName(path);
  if (!p) return nullptr;
  for (; *p; ++p)
    if (*p == u'.') dot = p;
  return dot ? dot + 1 : nullptr;
}

void Path_GetDirectory(const char16_t* path, std::u16string* out) {
  if (!out) return;
  out->clear();
  if (path) out->assign(path, static_cast<size_t>(Path_GetFileName(path) - path));
}

void Path_SetExtension(std::u16string* path, const char16_t* extension) {
  if (!path) return;
  const char16_t* text = path->c_str();
  const char16_t* old = Path_GetExtension(text);
  if (old)
    path->resize(static_cast<size_t>(old - text));
  else
    path->push_back(u'.');
  if (extension) path->append(extension);
}

void Path_Append(std::u16string* path, const char16_t* name) {
  if (!path || !name) return;
  if (name[0] == u'.' && (name[1] == u'\\' || name[1] == u'/')) name += 2;
  if (path->empty()) {
    path->assign(name);
    return;
  }
  char16_t separator = u'\\';
  if (path->find(u'|') != std::u16string::npos)
    separator = u'|';
  else if (path->find(u'/') != std::u16string::npos)
    separator = u'/';
  if (path->back() != separator) path->push_back(separator);
  if (IsSeparator(name[0])) ++name;
  path->append(name);
}

std::u16string Path_canonicalize(const std::u16string& path) {
  std::vector<std::u16string> parts;
  size_t start = 0;
  for (;;) {
    size_t end = path.find(u'\\', start);
    std::u16string part = path.substr(start, end == std::u16string::npos ? std::u16string::npos : end - start);
    bool last = end == std::u16string::npos;
    if (part == u".") {
      if (last) parts.emplace_back();
    } else if (part == u".." && !parts.empty() && !parts.back().empty() && parts.back() != u"..") {
      parts.pop_back();
      if (last) parts.emplace_back();
    } else {
      parts.push_back(part);
    }
    if (last) break;
    start = end + 1;
  }
  std::u16string out;
  for (size_t i = 0; i < parts.size(); i++) {
    if (i) out.push_back(u'\\');
    out += parts[i];
  }
  return out;
}

std::u16string HrefPath_resolve(const char16_t* base, const char16_t* href) {
  if (!href) return {};
  std::u16string ref = href;
  if (ref.find(u':') != std::u16string::npos) return ref;
  std::u16string from = base ? base : u"";
  size_t query = from.find(u'?');
  if (query != std::u16string::npos) from.resize(query);
  bool dotPrefix = ref.size() >= 2 && ref[0] == u'.' && (ref[1] == u'\\' || ref[1] == u'/');
  size_t bar = from.rfind(u'|');
  if (bar != std::u16string::npos) {
    std::u16string tail = dotPrefix ? ref.substr(2) : ref;
    for (char16_t& c : tail)
      if (c == u'\\' || c == u'/') c = u'|';
    return from.substr(0, bar + 1) + tail;
  }
  std::u16string out;
  Path_GetDirectory(from.c_str(), &out);
  if (from.find(u'/') != std::u16string::npos) {
    Path_Append(&out, ref.c_str());
    return out;
  }
  Path_Append(&out, ref.c_str());
  for (char16_t& c : out)
    if (c == u'/') c = u'\\';
  return Path_canonicalize(out);
}
