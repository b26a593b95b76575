// Path text over the three separators of game data: backslash, slash and "|" (between an
// archive and its member). Pure text functions: nothing here touches the disk.
#pragma once
#include <string>

// The part after the last separator (a pointer into path); the whole path when it has none.
const char16_t* Path_GetFileName(const char16_t* path);
// The text after the last "." of the file name (a pointer into path); null when there is none.
const char16_t* Path_GetExtension(const char16_t* path);
// The part before the file name, its separator included ("" when there is none).
void Path_GetDirectory(const char16_t* path, std::u16string* out);
// Replaces the text after the file name's last "." by extension, or appends "." and extension.
void Path_SetExtension(std::u16string* path, const char16_t* extension);
// Appends name: a leading ".\" (or "./") of name is dropped; the separator is "|" when path
// holds one, else "/" when path holds one, else backslash; a non-empty path gets the separator
// unless it ends with it, and one separator at the start of name is then dropped. An empty
// path takes name as it stands.
void Path_Append(std::u16string* path, const char16_t* name);
// The path of a reference written in a document or descriptor, seen from the file named base.
// A reference holding ':' is taken as it stands. Otherwise base's "?" query is ignored, and:
// inside an archive (base holds '|') the reference (without a leading ".\" or "./", every '\'
// and '/' turned into '|') follows base up to its last '|', not canonicalised; a base holding
// '/' gets the reference appended to its folder (Path_Append); any other base gets it joined
// to its folder with '/' turned into '\' and "." and ".." components folded.
std::u16string HrefPath_resolve(const char16_t* base, const char16_t* href);
// Folds "." components and a ".." after an ordinary component, over '\' separators; a ".."
// with nothing before it to fold is kept.
std::u16string Path_canonicalize(const std::u16string& path);
