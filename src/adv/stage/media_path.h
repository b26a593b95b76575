// Media paths: scenario picture, mask, movie and thumbnail names resolved to paths the stream
// manager opens, and the speaker-name conversion table.
//
// A name is looked for in the running additional story's folder first (while the current script
// context runs one), then in the product's default folders, the alternative folders that
// ".\as.ini" lists under the product's section (';' between folders), and the product's own
// media folders. Each probe appends the name to a folder, then "." and one extension after
// another, and takes the first file that exists (archives included); every path goes through
// the path resolver, so a name whose ".." would leave the roots is found nowhere. A CG found
// nowhere becomes the dummy-CG page of ".\system\dummycg.csv" (an engine URL with the row's
// values), else "?ERROR:<name>" (with the error sound and a debug line), which the document
// opener shows as a page with that text.
//
// The conversion table (".\data\system\nameconv.csv": column 0 the name as the scenario writes
// it, column 1 the name shown) is read at start-up and emptied at shut-down; keys compare
// exactly. Main thread only.
#pragma once
#include <string>

// Product null or empty: the product in use. Always 1; a blank name gives an empty out (no
// picture asked for, so no error text and no error sound).
// The running additional story's folder followed by sub, while the current context runs one;
// false otherwise.
bool MediaPath_storyFolder(const char16_t* sub, std::u16string* out);
int MediaPath_resolveCG(const char16_t* product, const char16_t* name, std::u16string* out);
// 1 when found, else 0 with out empty.
int MediaPath_resolveMask(const char16_t* product, const char16_t* name, std::u16string* out);
int MediaPath_resolveMovie(const char16_t* product, const char16_t* name, std::u16string* out);
int MediaPath_resolveThumbnail(const char16_t* name, std::u16string* out);

// A probe appends the name to the folder in out and tries its extensions; 1 with out holding the
// first that exists.
using MediaProbe = int (*)(std::u16string* out, const char16_t* name);
int MediaPath_probeImage(std::u16string* out, const char16_t* name);      // svg png dzi webm mpg
int MediaPath_probeMask(std::u16string* out, const char16_t* name);       // webp png; "" gives 0
int MediaPath_probeMovie(std::u16string* out, const char16_t* name);      // webm mpg
int MediaPath_probeThumbnail(std::u16string* out, const char16_t* name);  // webp png
// The folders ".\as.ini" lists under the key in the product's section, each probed in turn.
int MediaPath_tryIniAlternates(std::u16string* out, const char16_t* name, const char16_t* key, MediaProbe probe);

void NameConv_Load();
void NameConv_free();
// The shown name, or name itself (the same pointer) when the table has no such key.
const char16_t* NameConv_Lookup(const char16_t* name);
int NameConv_count();
