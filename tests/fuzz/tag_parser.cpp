// Fuzz target: scenario tags and the word splitters over any UTF-16 text (the bytes taken two
// at a time). A parsed node is written back and parsed again: it must give the same node.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "adv/tag/tag_parser.h"
#include "format/xml.h"
#include "platform/debug_log.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  DebugLog_setEnabled(false);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::u16string text(size / 2, u'\0');
  std::memcpy(text.data(), data, text.size() * 2);
  text = text.c_str();  // up to the first zero, as the callers pass it
  if (XmlNode* node = TagParser_parse(text.c_str())) {
    std::u16string again = TagParser_write(node);
    XmlNode* reparsed = TagParser_parse(again.c_str());
    // A value holding both quote kinds cannot be written back; every other node reads the same.
    bool writable = true;
    for (int i = 0; i < XmlNode_attrCount(node); ++i) {
      std::u16string value = XmlNode_attrValue(node, i);
      if (value.find(u'\'') != std::u16string::npos && value.find(u'"') != std::u16string::npos) writable = false;
    }
    if (writable && (!reparsed || TagParser_write(reparsed) != again)) __builtin_trap();
    XmlNode_delete(reparsed);
    XmlNode_delete(node);
  }
  char16_t words[3][TAG_WORD_UNITS];
  TagParser_splitWordsW(text.c_str(), words[0], words[1], words[2]);
  for (const auto& word : words)
    if (std::char_traits<char16_t>::length(word) >= TAG_WORD_UNITS) __builtin_trap();
  TagParser_splitWords(text.c_str(), words[0], nullptr, words[2]);
  return 0;
}
