#include "base/path.h"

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
