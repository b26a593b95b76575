// Sound-file lookup. Numbered files (BGM, sound effects, ambient sounds) are "NN.ogg" (two
// digits below 100, "123.ogg" above) looked up in an additional story's folders while one
// runs, then in the product's folder of the kind, then in the default folder of the kind. Voice
// files are "NAME.ogg", in a sub-folder named by the character key for names beginning with
// "v_" ("v_abc001" lies in "abc\", or "abc|" inside an archive).
//
// Each Find fills *path (the last candidate when nothing is found, logged) and answers whether
// the file exists (archive members included). Main thread.
#pragma once
#include <string>

// Kinds of Setup_productFolder.
constexpr int kMediaBgm = 5, kMediaSe = 6, kMediaVoice = 7, kMediaEnv = 9;

bool BgmPath_Find(const char16_t* product, int number, std::u16string* path);
bool SePath_Find(const char16_t* product, int number, std::u16string* path);  // null: the current product
bool EnvPath_Find(const char16_t* product, int number, std::u16string* path);
bool VoicePath_Find(const char16_t* name, std::u16string* path);
// folder + the numbered name; false for a number below 1 or a missing file.
bool SoundPath_TryNumber(const char16_t* folder, int number, std::u16string* path);
// folder + the voice's file name (see above) + ".ogg"; whether it exists.
bool VoicePath_Try(const char16_t* folder, const char16_t* name, std::u16string* path);

// The character key of a voice name: the ASCII letters after a leading "v_" up to the first
// other character, at most 15 of them. False (key empty) when the name has none.
bool VoiceName_Character(const char16_t* name, std::u16string* key);
