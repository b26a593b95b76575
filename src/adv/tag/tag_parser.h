// Tag strings: a scenario command written as a tag name in angle brackets followed by attribute
// pairs in single or double quotes ("<layer parent='back' id='bg' src='%s' time='0'>"), or a
// closing tag ("</textspeed>", a node named "/textspeed"), parsed into a parentless XmlNode that
// the queue, the dispatcher and the handlers read by attribute name; the small word splitter
// that cuts a value such as a character's "src" into at most three words; and the attribute
// readers of the tag handlers.
//
// Grammar (blanks, the space and the tab only, may stand before every token): '<', then a word
// (the name) or '/' and a word ("/" + the word), then attributes `word = quoted` in the order
// written, ended by '>' or "/>"; whatever follows the '>' is not read. A word starts with a
// letter and goes on with letters, ASCII digits, '-', ':' and '_'. A quoted value runs to the
// next quote of the same kind and holds anything else, line breaks included; nothing is
// unescaped. Names keep their letter case; a name may appear twice (both pairs stay, in order).
//
// Letters: ASCII letters, the cased letters of the Basic Multilingual Plane, kana, CJK
// ideographs and Hangul syllables (what the tags of Japanese scenarios name things with). The
// splitter's words start with a letter or '_' and go on with letters, ASCII digits and '_'.
//
// Limits: a name of more than 63 units, a value of more than 255 and a formatted tag of more than
// 511 fail the parse (null and a debug line), so no tag is ever cut short; a word of more than 63
// units fails the split. Otherwise the parser logs nothing: its callers do.
//
// The lexer's state lives in each call, so tags may be parsed on any thread at the same time.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <string>

struct XmlNode;

inline constexpr size_t TAG_NAME_MAX = 63;    // units of a tag or attribute name
inline constexpr size_t TAG_VALUE_MAX = 255;  // units of an attribute value
inline constexpr size_t TAG_TEXT_MAX = 511;   // units of a formatted tag
inline constexpr size_t TAG_WORD_UNITS = 64;  // a splitter output: 63 units and the terminator

// A new node (the caller frees it with XmlNode_delete), or null when the text is no well-formed
// tag (null text included).
XmlNode* TagParser_parse(const char16_t* text);
// A node written back as tag text: "<name a='v' ...>", a value holding "'" in double quotes (the
// parser reads it back to the same node unless a value holds both quotes).
std::u16string TagParser_write(const XmlNode* tag);
// Formats with our UTF-16 printf into 512 units, then parses; null on a syntax error or when the
// formatted text is longer than 511 units. The tag is not dispatched.
XmlNode* Tag_format(const char16_t* format, ...);
XmlNode* Tag_vformat(const char16_t* format, va_list args);

// Cuts text into one to three blank-separated words. Each output is a buffer of TAG_WORD_UNITS
// units or null (a null output's word is still consumed); the outputs are cleared first. 1 when
// the text holds one, two or three words and nothing else; else 0, with the words met before the
// fault (a fourth word, another character, a word over 63 units) left in their outputs.
int TagParser_splitWords(const char16_t* text, char16_t* word1, char16_t* word2, char16_t* word3);
// The same with all three outputs required (0 when one is null).
int TagParser_splitWordsW(const char16_t* text, char16_t* word1, char16_t* word2, char16_t* word3);

// The attribute as a flag: "true" in any letter case 1, any other non-blank text 0, a blank or
// missing attribute def.
int Tag_getBool(const XmlNode* node, const char16_t* name, int def);
// The attribute as a clock value in seconds (0 when it is none), def when blank or missing.
float Tag_getFloat(const XmlNode* node, const char16_t* name, float def);
