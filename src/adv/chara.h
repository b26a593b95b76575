// Characters: the registry by name with its list of recently shown characters, stage places,
// dresses, expressions, balloon positions, the word-balloon speaker and the character tags.
// Not built yet: no character is known (Chara_find gives -1), a character has no dress or
// expression, no picture resolves, and the setters change nothing;
// Chara_emitClearAll issues its layer-clear tag but keeps no list. Every placeholder reports its
// call to the trace (adv/adv_trace.h), which can also answer Chara_find.
#pragma once
#include <string>

struct XmlNode;

int Chara_find(const char16_t* name);  // the character's index; -1 for none
void Chara_touch(int index);           // to the end of the recently shown list
void Chara_unshow(int index);          // out of the list; -1 empties it
std::u16string Chara_getDress(int index);       // empty without a record
std::u16string Chara_getExpression(int index);  // empty without a record
void Chara_setDress(int index, const char16_t* dress);
void Chara_setExpression(int index, const char16_t* expression);
void Chara_setPlace(int index, int place);  // a slot of the stage-place table
void Chara_setWordBalloonChara(const char16_t* name);
// The character's word-balloon offset from its anchor (150, -350 until set).
void Chara_getBalloonPosition(int index, float* x, float* y);
void Chara_setBalloonPosition(int index, float x, float y);
void Chara_dispatchTag(const XmlNode* node);
// The position attributes of a tag applied to position: "position" (or "pos") replaces the
// coordinates it gives, "relative-position" (or "r-pos") adds to them, "camera-position" (or
// "c-pos") is the current camera's target plus the numbers when the container the tag's
// "parent" names uses the scene camera. True when any applied.
bool Chara_parsePosition(const XmlNode* node, float position[3]);  // "char", "char-setup", "charclear"
// Empties the shown list and issues "<layerclear parent='chara'>".
void Chara_emitClearAll();
void Chara_clearRegistry();
// The picture of a character's dress and expression from the character folders of a source (0
// the game itself): true with its path; false with the generated template page's URL
// ("varne:///data/picture/chara/NAME/template.svg?dress=D&exp=E") when no folder holds it.
bool Chara_resolvePicture(int source, const char16_t* name, const char16_t* dress, const char16_t* expression,
                          std::u16string* out);
