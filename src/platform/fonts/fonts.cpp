// The GDI stand-in. Sections: state and face lookup; fonts and metrics; glyphs; device
// contexts and text; glyph outlines; bitmaps.
#include "platform/fonts/fonts.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "platform/debug_log.h"
#include "platform/text.h"

namespace {

// Draws and measures text in the manner of GDI on top of fontconfig and FreeType. A face name is
// resolved to a font file, the file is opened as a shared Face, and a GdiFont adds size, direction
// and metrics; a GdiDC then joins a font with a bitmap. Fonts over one file share its FreeType
// size and glyph slot, so text calls take the lock in State, set the size and only then load
// glyphs. Families are scanned at the first lookup. Bitmaps are plain arrays of 32-bit pixels, and
// their own functions take no lock.
constexpr char16_t kDefaultFace[] = u"ＭＳ ゴシック";
constexpr char16_t kFallbackFace[] = u"IPAGothic";
constexpr int kMaxBitmapSide = 16384;
// Needed beside the side limit: two sides of 16384 would give 2^28 pixels, four times this, while
// 8192 x 8192 just passes.
constexpr int64_t kMaxBitmapPixels = int64_t(1) << 26;  // 256 MB of pixels

// An open FreeType face over one font file, shared by every font drawn from it.
struct Face {
  FT_Face ft = nullptr;
  std::vector<uint8_t> gsub;  // the GSUB table's bytes, empty when the face has none
};

// An installed family: every family name fontconfig gives it, and the file of its most regular
// style.
struct Family {
  std::vector<std::u16string> names;  // the first is the listed one
  std::string path;
  int index = 0;
  bool japanese = false;
  bool listable = false;  // TrueType or CFF outlines
  int distance = 0;       // of the chosen style from regular upright
};

struct State {
  // Recursive because Gdi_stockSystemFont calls Gdi_createFontIndirect, which locks again, while
  // holding it.
  std::recursive_mutex lock;
  FT_Library library = nullptr;
  bool scanned = false;
  std::vector<Family> families;
  // Keyed by path and index, since one collection file can hold several faces. Each GdiFont keeps
  // a bare Face pointer, so entries must stay alive.
  std::map<std::pair<std::string, int>, Face*> faces;  // never closed
  std::u16string fallback = kFallbackFace;
  GdiHooks hooks{};
};

// Never destroyed: fonts may be released by static destructors of other modules.
State& state() {
  static State* s = new State;
  return *s;
}

using Guard = std::lock_guard<std::recursive_mutex>;

std::u16string fromUtf8(const FcChar8* text) {
  return Text_FromUtf8(reinterpret_cast<const char*>(text));
}

// Reads the installed scalable families once. The configuration is loaded for the scan and
// destroyed after it (fontconfig's process-wide one is never freed).
void scanFamilies(State& s) {
  if (s.scanned) return;
  // Set before the work, so a failed start of fontconfig is not retried at each lookup; the list
  // stays empty and resolveFace goes on to bestJapanese.
  s.scanned = true;
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) {
    DebugLog(u"! fonts: fontconfig cannot start\n");
    return;
  }
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_LANG, FC_FONTFORMAT, FC_WEIGHT,
                                          FC_SLANT, nullptr);
  FcFontSet* set = FcFontList(config, pattern, objects);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  if (!set) {
    FcConfigDestroy(config);
    return;
  }
  // Maps a family's first name to its slot in s.families, so that the styles of one family end up
  // in a single entry.
  std::map<std::u16string, size_t> byName;
  for (int i = 0; i < set->nfont; i++) {
    FcPattern* p = set->fonts[i];
    FcChar8* file = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetString(p, FC_FILE, 0, &file) != FcResultMatch ||
        FcPatternGetString(p, FC_FAMILY, 0, &family) != FcResultMatch)
      continue;
    Family f;
    // Starts again at value 0, so the first name read above is included and names[0] exists below.
    // The further values are aliases, often the same name in another language.
    for (int k = 0; FcPatternGetString(p, FC_FAMILY, k, &family) == FcResultMatch; k++)
      f.names.push_back(fromUtf8(family));
    f.path = reinterpret_cast<const char*>(file);
    FcPatternGetInteger(p, FC_INDEX, 0, &f.index);
    FcLangSet* langs = nullptr;
    f.japanese = FcPatternGetLangSet(p, FC_LANG, 0, &langs) == FcResultMatch &&
                 FcLangSetHasLang(langs, reinterpret_cast<const FcChar8*>("ja")) == FcLangEqual;
    FcChar8* format = nullptr;
    if (FcPatternGetString(p, FC_FONTFORMAT, 0, &format) == FcResultMatch) {
      std::string fmt = reinterpret_cast<const char*>(format);
      f.listable = fmt == "TrueType" || fmt == "CFF";
    }
    // A font that states no weight or slant keeps these defaults and so counts as regular upright.
    int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(p, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(p, FC_SLANT, 0, &slant);
    // Regular upright scores 0. A bold upright (weight 200 against 80) scores 120 and a regular
    // italic (slant 100) scores 100, so the italic would stand for a family with only those two.
    f.distance = std::abs(weight - FC_WEIGHT_REGULAR) + slant;
    // A later style replaces the entry only when it is strictly nearer to regular, so the first
    // one found wins a tie. The slot keeps its place in the list.
    auto found = byName.find(f.names[0]);
    if (found == byName.end()) {
      byName[f.names[0]] = s.families.size();
      s.families.push_back(std::move(f));
    } else if (f.distance < s.families[found->second].distance) {
      s.families[found->second] = std::move(f);
    }
  }
  FcFontSetDestroy(set);
  FcConfigDestroy(config);
}

// Compares every alias without regard to case; the first family in scan order wins. The result
// points into s.families and is valid only until that list is changed or cleared, so use it under
// the lock.
const Family* findFamily(State& s, std::u16string_view name) {
  scanFamilies(s);
  for (const Family& f : s.families)
    for (const std::u16string& n : f.names)
      if (U16_IEquals(n, name)) return &f;
  return nullptr;
}

// fontconfig's best Japanese match: the last resort when neither the face nor the fallback is
// installed.
bool bestJapanese(std::string* path, int* index) {
  FcConfig* config = FcInitLoadConfigAndFonts();
  if (!config) return false;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
  FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
  // FcFontMatch expects both substitutions to have been applied to the pattern first: the
  // configuration's rules, then the defaults for what is still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  bool ok = false;
  FcChar8* file = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    *path = reinterpret_cast<const char*>(file);
    *index = 0;
    FcPatternGetInteger(match, FC_INDEX, 0, index);
    ok = true;
  }
  // The file string belongs to the match, so it had to be copied into path before this.
  if (match) FcPatternDestroy(match);
  FcConfigDestroy(config);
  return ok;
}

// The '@' asks for vertical writing and is not part of the installed name. Null becomes an empty
// name. The view points into the caller's text.
std::u16string_view withoutAt(const char16_t* face) {
  std::u16string_view name = face ? face : u"";
  if (!name.empty() && name[0] == u'@') name.remove_prefix(1);
  return name;
}

// Tries the named face, then the fallback, then fontconfig's choice, so an unknown name still
// gives a usable file as long as some font can be matched. The '@' is lost here;
// Gdi_createFontIndirect reads it from the name itself.
bool resolveFace(State& s, const char16_t* face, std::string* path, int* index) {
  const Family* f = findFamily(s, withoutAt(face));
  if (!f) f = findFamily(s, s.fallback);
  if (f) {
    *path = f->path;
    *index = f->index;
    return true;
  }
  return bestJapanese(path, index);
}

Face* openFace(State& s, const std::string& path, int index) {
  auto key = std::make_pair(path, index);
  auto found = s.faces.find(key);
  if (found != s.faces.end()) return found->second;
  // FreeType calls return 0 on success, so a nonzero value here is the error case. The library is
  // started once, by the first face opened.
  if (!s.library && FT_Init_FreeType(&s.library)) {
    DebugLog(u"! fonts: FreeType cannot start\n");
    s.library = nullptr;
    return nullptr;
  }
  FT_Face ft = nullptr;
  if (FT_New_Face(s.library, path.c_str(), index, &ft)) {
    DebugLog(u"! fonts: cannot open %S\n", path.c_str());
    return nullptr;
  }
  auto* face = new Face;
  face->ft = ft;
  FT_ULong length = 0;
  // Called with a null buffer this only reports the table's length; the second call reads the
  // bytes. If that fails the table is emptied, and glyphIndex then leaves the horizontal forms in
  // place.
  if (FT_Load_Sfnt_Table(ft, TTAG_GSUB, 0, nullptr, &length) == 0 && length > 0) {
    face->gsub.resize(length);
    if (FT_Load_Sfnt_Table(ft, TTAG_GSUB, 0, face->gsub.data(), &length)) face->gsub.clear();
  }
  // Only opened faces are remembered, so a file that failed is tried again next time.
  s.faces[key] = face;
  return face;
}

}  // namespace

// ---- fonts and metrics --------------------------------------------------------------------------

struct GdiFont {
  LOGFONTW lf;
  Face* face;
  int em;          // pixels per em
  bool vertical;   // '@' face
  bool stock;
  TEXTMETRICW tm;
};

namespace {

// Converts font units to pixels, rounding to nearest by adding half the divisor: 880 units at 16
// pixels per em of 1000 give (14080 + 500) / 1000 = 14. A divisor of zero gives 0.
int scaled(long units, int em, int unitsPerEm) {
  return unitsPerEm > 0 ? int((units * em + unitsPerEm / 2) / unitsPerEm) : 0;
}

// The face's ascent and descent in font units: the OS/2 Windows metrics when present (what
// GDI uses), else the horizontal header's.
void designMetrics(FT_Face ft, long* ascent, long* descent) {
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // FreeType marks a missing OS/2 table with version 0xFFFF. The sum is tested too, because a
  // table with both values zero would give a cell without height. In the fallback the descender is
  // negative below the baseline, so its sign is turned.
  if (os2 && os2->version != 0xFFFF && os2->usWinAscent + os2->usWinDescent > 0) {
    *ascent = os2->usWinAscent;
    *descent = os2->usWinDescent;
  } else {
    *ascent = ft->ascender;
    *descent = -ft->descender;
  }
}

void fillMetrics(GdiFont* f) {
  FT_Face ft = f->face->ft;
  long ascent = 0, descent = 0;
  designMetrics(ft, &ascent, &descent);
  // A face without scalable outlines can report 0 units per em.
  int upem = ft->units_per_EM ? ft->units_per_EM : 1000;
  // As in GDI, a negative height is the em size and a positive one the whole cell. With 1000 units
  // per em, ascent 900 and descent 300, height 24 gives em (24000 + 600) / 1200 = 20; the metrics
  // below then become ascent 18, descent 6, height 24 and internal leading 4. Zero picks 16.
  if (f->lf.lfHeight < 0)
    f->em = -f->lf.lfHeight;
  else if (f->lf.lfHeight > 0)
    f->em = std::max(1, scaled(f->lf.lfHeight, upem, int(ascent + descent)));
  else
    f->em = 16;
  TEXTMETRICW& tm = f->tm;
  tm = {};
  tm.tmAscent = scaled(ascent, f->em, upem);
  tm.tmDescent = scaled(descent, f->em, upem);
  tm.tmHeight = tm.tmAscent + tm.tmDescent;
  tm.tmInternalLeading = std::max(0, tm.tmHeight - f->em);
  auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(ft, FT_SFNT_OS2));
  // Half the em stands in when the font states no average width.
  tm.tmAveCharWidth = os2 && os2->xAvgCharWidth > 0 ? scaled(os2->xAvgCharWidth, f->em, upem) : f->em / 2;
  tm.tmMaxCharWidth = scaled(ft->bbox.xMax - ft->bbox.xMin, f->em, upem);
  tm.tmWeight = f->lf.lfWeight ? f->lf.lfWeight : FW_NORMAL;
  tm.tmDigitizedAspectX = tm.tmDigitizedAspectY = 96;
  tm.tmFirstChar = 0x20;
  tm.tmLastChar = 0xFFFC;
  tm.tmDefaultChar = 0x30FB;
  tm.tmBreakChar = 0x20;
  tm.tmCharSet = f->lf.lfCharSet;
}

// Must come before loading glyphs in every locked section: another GdiFont over the same Face may
// have left a different size. The width of 0 means the same as the height.
bool setSize(const GdiFont* f) { return FT_Set_Pixel_Sizes(f->face->ft, 0, FT_UInt(f->em)) == 0; }

// The glyph index of a unit, in its vertical form for '@' fonts.
FT_UInt glyphIndex(State& s, const GdiFont* f, char16_t ch) {
  FT_UInt index = FT_Get_Char_Index(f->face->ft, ch);
  // Index 0 is the missing glyph and has no vertical form. The lookup itself is left to the hook,
  // which gets the raw GSUB bytes; without a hook or a table '@' fonts use the horizontal forms.
  if (f->vertical && index && s.hooks.verticalGlyph && !f->face->gsub.empty()) {
    int v = s.hooks.verticalGlyph(s.hooks.user, f->face->gsub.data(), f->face->gsub.size(), int(index));
    // A negative or out-of-range answer keeps the horizontal glyph.
    if (v >= 0 && v < f->face->ft->num_glyphs) index = FT_UInt(v);
  }
  return index;
}

// Loads a glyph; false when the face cannot give it.
bool loadGlyph(State& s, const GdiFont* f, char16_t ch, FT_Int32 flags) {
  if (f->vertical) flags |= FT_LOAD_VERTICAL_LAYOUT;
  return FT_Load_Glyph(f->face->ft, glyphIndex(s, f, ch), flags) == 0;
}

// The advance of a loaded glyph in whole pixels along the text's direction.
int advanceOf(const GdiFont* f) {
  // Reads the face's shared slot, so call it right after loadGlyph and before the next load. The
  // value is in 1/64 pixel and adding 32 rounds it: 1000 gives 1032 >> 6 = 16.
  const FT_Glyph_Metrics& m = f->face->ft->glyph->metrics;
  return int(((f->vertical ? m.vertAdvance : m.horiAdvance) + 32) >> 6);
}

}  // namespace

GdiHooks Gdi_getHooks() {
  State& s = state();
  Guard g(s.lock);
  return s.hooks;
}

void Gdi_setHooks(const GdiHooks* hooks) {
  State& s = state();
  Guard g(s.lock);
  // The table is copied. Null empties it, which turns vertical forms off.
  s.hooks = hooks ? *hooks : GdiHooks{};
}

void Gdi_setFallbackFace(const char16_t* face) {
  State& s = state();
  Guard g(s.lock);
  // Null or an empty name restores the built-in fallback. Fonts already created keep the face they
  // were resolved to.
  s.fallback = face && *face ? face : kFallbackFace;
}

const char16_t* Gdi_defaultFaceName() { return kDefaultFace; }

void Gdi_enumFontFamilies(int charSet, void (*fn)(void* user, const LOGFONTW* font, int fontType), void* user) {
  if (!fn) return;
  // Names are collected under the lock and reported after its release, so the callback runs
  // without it and may take its time or use other threads that draw.
  std::vector<std::pair<std::u16string, int>> listed;
  {
    State& s = state();
    Guard g(s.lock);
    scanFamilies(s);
    // Only the Shift-JIS request filters by language; any other character set gets every family.
    for (const Family& f : s.families)
      if (charSet != SHIFTJIS_CHARSET || f.japanese) listed.emplace_back(f.names[0], f.listable ? TRUETYPE_FONTTYPE : 0);
    std::sort(listed.begin(), listed.end());
    bool hasDefault = false;
    for (const auto& [name, type] : listed) hasDefault = hasDefault || U16_IEquals(name, kDefaultFace);
    // Offered even when not installed, because resolveFace can still find a substitute for it.
    if (!hasDefault) listed.emplace_back(kDefaultFace, TRUETYPE_FONTTYPE);
    // The face a game without faces of its own draws with comes first, whichever other faces
    // the machine has: the fallback when installed, else the default face (drawn with
    // fontconfig's best match).
    const Family* fallback = findFamily(s, s.fallback);
    std::u16string_view first = fallback ? std::u16string_view(fallback->names[0]) : std::u16string_view(kDefaultFace);
    auto at = std::find_if(listed.begin(), listed.end(), [&](const auto& entry) { return U16_IEquals(entry.first, first); });
    // Moves one entry to the front and keeps the order of the others: A B C with C chosen becomes
    // C A B. A fallback that the filter above left out changes nothing.
    if (at != listed.end()) std::rotate(listed.begin(), at, at + 1);
  }
  for (const auto& [name, type] : listed)
    for (int vertical = 0; vertical < 2; vertical++) {
      LOGFONTW lf{};
      lf.lfCharSet = uint8_t(charSet);
      lf.lfWeight = FW_NORMAL;
      std::u16string face = (vertical ? u"@" : u"") + name;
      // Longer names are cut to leave room for the terminator, which the zeroed structure already
      // supplies.
      size_t n = std::min(face.size(), size_t(LF_FACESIZE - 1));
      std::memcpy(lf.lfFaceName, face.data(), n * sizeof(char16_t));
      fn(user, &lf, type);
    }
}

bool Gdi_faceFile(const char16_t* face, std::string* path, int* index) {
  State& s = state();
  Guard g(s.lock);
  std::string p;
  int i = 0;
  // Substitutes count as success, so the file may belong to another family than the one asked for.
  // The outputs are written only after this, and either may be null.
  if (!resolveFace(s, face, &p, &i)) return false;
  if (path) *path = p;
  if (index) *index = i;
  return true;
}

GdiFont* Gdi_createFontIndirect(const LOGFONTW* font) {
  if (!font) return nullptr;
  State& s = state();
  Guard g(s.lock);
  LOGFONTW lf = *font;
  // The caller's name may fill the whole array; the forced terminator lets the lookups below read
  // it as a string.
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
  std::string path;
  int index = 0;
  if (!resolveFace(s, lf.lfFaceName, &path, &index)) {
    DebugLog(u"! fonts: no face can draw %s\n", lf.lfFaceName);
    return nullptr;
  }
  Face* face = openFace(s, path, index);
  if (!face) return nullptr;
  auto* f = new GdiFont{};
  f->lf = lf;
  f->face = face;
  f->vertical = lf.lfFaceName[0] == u'@';
  // Needs lf and face to be set, as it works out the em size and metrics from both.
  fillMetrics(f);
  return f;
}

// The stock font is shared and ignored here. The Face stays open in the state's map. A context
// holds only a bare pointer, so select another font there before deleting this one.
void Gdi_deleteFont(GdiFont* font) {
  if (font && !font->stock) delete font;
}

bool Gdi_getLogFont(const GdiFont* font, LOGFONTW* out) {
  if (!font || !out) return false;
  *out = font->lf;
  return true;
}

GdiFont* Gdi_stockSystemFont() {
  State& s = state();
  Guard g(s.lock);
  // Built on the first call and kept; if that creation fails, null is kept too. The stock flag is
  // set only afterwards, since creation yields ordinary fonts.
  static GdiFont* stock = [] {
    LOGFONTW lf{};
    lf.lfHeight = -16;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = SHIFTJIS_CHARSET;
    std::memcpy(lf.lfFaceName, kDefaultFace, sizeof kDefaultFace);
    GdiFont* f = Gdi_createFontIndirect(&lf);
    if (f) f->stock = true;
    return f;
  }();
  return stock;
}

// ---- device contexts and text -------------------------------------------------------------------

struct GdiDC {
  GdiFont* font;
  uint32_t ownPixel;
  GdiBitmap own;        // the 1 x 1 bitmap of a new memory context
  GdiBitmap* bitmap;    // selected
  uint32_t textColour;  // 0x00RRGGBB
  uint32_t bkColour;
  bool opaque;
};

namespace {

void putPixel(GdiBitmap* b, int x, int y, uint32_t rgb) {
  if (x < 0 || y < 0 || x >= b->width || y >= b->height) return;
  // The top byte is forced to 255, so drawn text and backgrounds are opaque even on a bitmap with
  // alpha.
  b->pixels[size_t(y) * size_t(b->width) + size_t(x)] = 0xFF000000u | (rgb & 0xFFFFFF);
}

void fillRect(GdiBitmap* b, int left, int top, int right, int bottom, uint32_t rgb) {
  // Clamped before looping, so a huge rectangle costs only its visible part and one wholly outside
  // leaves an empty range.
  left = std::max(left, 0);
  top = std::max(top, 0);
  right = std::min(right, b->width);
  bottom = std::min(bottom, b->height);
  for (int y = top; y < bottom; y++)
    for (int x = left; x < right; x++) putPixel(b, x, y, rgb);
}

// Draws the rendered one-bit (or grey, thresholded at half) bitmap with its top-left at (x, y).
void blitGlyph(GdiBitmap* b, const FT_Bitmap& glyph, int x, int y, uint32_t rgb) {
  for (unsigned row = 0; row < glyph.rows; row++) {
    const uint8_t* line = glyph.buffer + ptrdiff_t(row) * glyph.pitch;
    for (unsigned col = 0; col < glyph.width; col++) {
      // One-bit rows pack eight pixels per byte, highest bit first: column 10 is bit 5 of byte 1.
      bool on = glyph.pixel_mode == FT_PIXEL_MODE_MONO ? (line[col >> 3] >> (7 - (col & 7))) & 1
                                                      : line[col] >= 128;
      if (on) putPixel(b, x + int(col), y + int(row), rgb);
    }
  }
}

// The caller must hold the lock. cx is the length along the text and cy the cell height, also for
// vertical fonts, so Gdi_textOut swaps them when filling. A glyph that cannot be loaded adds
// nothing.
bool extentLocked(State& s, const GdiFont* f, const char16_t* text, int count, SIZE* size) {
  if (!setSize(f)) return false;
  int along = 0;
  for (int i = 0; i < count; i++)
    if (loadGlyph(s, f, text[i], FT_LOAD_TARGET_MONO)) along += advanceOf(f);
  size->cx = along;
  size->cy = f->tm.tmHeight;
  return true;
}

}  // namespace

GdiDC* Gdi_createCompatibleDC() {
  auto* dc = new GdiDC{};
  dc->ownPixel = 0xFF000000u;
  // The context points into itself: bitmap at own, and own at ownPixel. It must therefore stay at
  // its address and not be copied.
  dc->own = GdiBitmap{1, 1, false, 0, &dc->ownPixel};
  dc->bitmap = &dc->own;
  // This may be null when no font can be opened; the text functions test for it.
  dc->font = Gdi_stockSystemFont();
  dc->textColour = 0;
  dc->bkColour = 0xFFFFFF;
  dc->opaque = true;
  return dc;
}

void Gdi_deleteDC(GdiDC* dc) { delete dc; }

GdiFont* Gdi_selectFont(GdiDC* dc, GdiFont* font) {
  if (!dc || !font) return nullptr;
  GdiFont* previous = dc->font;
  dc->font = font;
  return previous;
}

GdiBitmap* Gdi_selectBitmap(GdiDC* dc, GdiBitmap* bitmap) {
  if (!dc) return nullptr;
  // The built-in bitmap is reported as null, and selecting null brings it back, so passing the
  // returned value in again restores the earlier state in either case.
  GdiBitmap* previous = dc->bitmap == &dc->own ? nullptr : dc->bitmap;
  dc->bitmap = bitmap ? bitmap : &dc->own;
  return previous;
}

void Gdi_setTextColor(GdiDC* dc, uint32_t rgb) {
  if (dc) dc->textColour = rgb & 0xFFFFFF;
}

void Gdi_setBkColor(GdiDC* dc, uint32_t rgb) {
  if (dc) dc->bkColour = rgb & 0xFFFFFF;
}

void Gdi_setBkOpaque(GdiDC* dc, bool opaque) {
  if (dc) dc->opaque = opaque;
}

bool Gdi_getTextExtentPoint32(GdiDC* dc, const char16_t* text, int count, SIZE* size) {
  // Null text is accepted with a count of 0, which measures as zero width and full cell height.
  if (!dc || !dc->font || !size || count < 0 || (count > 0 && !text)) return false;
  State& s = state();
  Guard g(s.lock);
  return extentLocked(s, dc->font, text, count, size);
}

bool Gdi_getTextMetrics(GdiDC* dc, TEXTMETRICW* metrics) {
  if (!dc || !dc->font || !metrics) return false;
  *metrics = dc->font->tm;
  return true;
}

bool Gdi_textOut(GdiDC* dc, int x, int y, const char16_t* text, int count) {
  if (!dc || !dc->font || count < 0 || (count > 0 && !text)) return false;
  State& s = state();
  Guard g(s.lock);
  const GdiFont* f = dc->font;
  GdiBitmap* b = dc->bitmap;
  SIZE extent{};
  // Also sets the face's pixel size, on which the glyph loads below depend. Measuring first lets
  // the background be filled before any glyph is drawn.
  if (!extentLocked(s, f, text, count, &extent)) return false;
  if (dc->opaque) {
    if (f->vertical)
      fillRect(b, x, y, x + extent.cy, y + extent.cx, dc->bkColour);
    else
      fillRect(b, x, y, x + extent.cx, y + extent.cy, dc->bkColour);
  }
  FT_Face ft = f->face->ft;
  int pen = f->vertical ? y : x;
  for (int i = 0; i < count; i++) {
    // Skipped without moving the pen, just as extentLocked counts it, so the drawn length matches
    // the measured one.
    if (!loadGlyph(s, f, text[i], FT_LOAD_TARGET_MONO)) continue;
    int advance = advanceOf(f);
    const FT_Glyph_Metrics m = ft->glyph->metrics;
    if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_MONO) == 0) {
      // Vertical glyphs hang from a centre line half a cell right of x, and their bearings lead
      // from there and from the pen to the top-left corner. Horizontal ones stand on a baseline
      // tmAscent below y, with bitmap_top counted upwards: y 100, ascent 14 and top 12 put the
      // first row at 102.
      if (f->vertical)
        blitGlyph(b, ft->glyph->bitmap, x + f->tm.tmHeight / 2 + int(m.vertBearingX >> 6), pen + int(m.vertBearingY >> 6),
                  dc->textColour);
      else
        blitGlyph(b, ft->glyph->bitmap, pen + ft->glyph->bitmap_left, y + f->tm.tmAscent - ft->glyph->bitmap_top,
                  dc->textColour);
    }
    pen += advance;
  }
  return true;
}

// ---- glyph outlines -----------------------------------------------------------------------------

uint32_t Gdi_getGlyphOutlineGray8(GdiDC* dc, char16_t ch, GLYPHMETRICS* metrics, uint32_t bufferSize,
                                  uint8_t* buffer) {
  if (!dc || !dc->font || !metrics) return GDI_ERROR;
  State& s = state();
  Guard g(s.lock);
  const GdiFont* f = dc->font;
  FT_Face ft = f->face->ft;
  if (!setSize(f) || !loadGlyph(s, f, ch, FT_LOAD_DEFAULT)) return GDI_ERROR;
  const FT_Glyph_Metrics m = ft->glyph->metrics;
  int advance = advanceOf(f);
  if (FT_Render_Glyph(ft->glyph, FT_RENDER_MODE_NORMAL)) return GDI_ERROR;
  const FT_Bitmap& bm = ft->glyph->bitmap;
  *metrics = {};
  metrics->gmBlackBoxX = bm.width;
  metrics->gmBlackBoxY = bm.rows;
  if (f->vertical) {
    // Measured from the rotated baseline (see the header).
    metrics->gmptGlyphOrigin.x = f->tm.tmHeight / 2 + int(m.vertBearingX >> 6) - f->tm.tmDescent;
    metrics->gmptGlyphOrigin.y = -int(m.vertBearingY >> 6);
    // Negative because y counts upwards in these metrics while vertical text runs down.
    metrics->gmCellIncY = int16_t(-advance);
  } else {
    metrics->gmptGlyphOrigin.x = ft->glyph->bitmap_left;
    metrics->gmptGlyphOrigin.y = ft->glyph->bitmap_top;
    metrics->gmCellIncX = int16_t(advance);
  }
  // A blank glyph such as a space needs no buffer, but its metrics are already filled in.
  if (bm.width == 0 || bm.rows == 0) return 0;
  // Rows are padded to a multiple of four bytes: a width of 13 gives a pitch of 16.
  uint32_t pitch = (bm.width + 3) & ~3u;
  uint32_t needed = pitch * bm.rows;
  // A null or too small buffer gets nothing written and learns the size, so callers can ask first
  // and then call again.
  if (!buffer || bufferSize < needed) return needed;
  std::memset(buffer, 0, needed);
  for (unsigned row = 0; row < bm.rows; row++) {
    const uint8_t* line = bm.buffer + ptrdiff_t(row) * bm.pitch;
    for (unsigned col = 0; col < bm.width; col++) {
      int v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((line[col >> 3] >> (7 - (col & 7))) & 1) * 255 : line[col];
      // Maps coverage 0..255 to the 65 levels 0..64: 128 gives (8192 + 127) / 255 = 32, and 255
      // gives 64.
      buffer[row * pitch + col] = uint8_t((v * 64 + 127) / 255);
    }
  }
  return needed;
}

// ---- bitmaps ------------------------------------------------------------------------------------

GdiBitmap* Gdi_createBitmap(int width, int height, bool alpha) {
  if (width < 1 || height < 1 || width > kMaxBitmapSide || height > kMaxBitmapSide ||
      int64_t(width) * height > kMaxBitmapPixels)
    return nullptr;
  auto* b = new GdiBitmap{width, height, alpha, 0, nullptr};
  b->pixels = new uint32_t[size_t(width) * size_t(height)];
  // Alpha bitmaps start fully transparent, the others opaque black.
  std::fill(b->pixels, b->pixels + size_t(width) * size_t(height), alpha ? 0u : 0xFF000000u);
  return b;
}

void Gdi_freeBitmap(GdiBitmap* bitmap) {
  if (!bitmap) return;
  // The pixels belong to the bitmap and go with it, so this fits only bitmaps from
  // Gdi_createBitmap that no context still has selected.
  delete[] bitmap->pixels;
  delete bitmap;
}

void Gdi_drawImage(GdiBitmap* dst, const GdiBitmap* src, int x, int y) {
  if (!dst || !src) return;
  for (int sy = 0; sy < src->height; sy++) {
    int dy = y + sy;
    if (dy < 0 || dy >= dst->height) continue;
    for (int sx = 0; sx < src->width; sx++) {
      int dx = x + sx;
      if (dx < 0 || dx >= dst->width) continue;
      uint32_t s = src->pixels[size_t(sy) * size_t(src->width) + size_t(sx)];
      uint32_t& d = dst->pixels[size_t(dy) * size_t(dst->width) + size_t(dx)];
      // A source without alpha counts as opaque whatever its top byte holds, so it simply replaces
      // the target's colour.
      uint32_t a = src->alpha ? s >> 24 : 255;
      uint32_t out = 0;
      for (int shift = 0; shift < 24; shift += 8) {
        // Weighted mean of source and target with rounding: source 200 over target 100 at alpha
        // 128 gives (25600 + 12700 + 127) / 255 = 150. Alpha 0 leaves the target's value
        // unchanged.
        uint32_t c = (((s >> shift) & 255) * a + ((d >> shift) & 255) * (255 - a) + 127) / 255;
        out |= c << shift;
      }
      // Coverage adds up: 128 over 128 gives 128 + 64 = 192. A target without alpha stays at 255.
      uint32_t da = dst->alpha ? a + ((d >> 24) * (255 - a) + 127) / 255 : 255;
      d = out | da << 24;
    }
  }
}

void Gdi_resetForTests() {
  State& s = state();
  Guard g(s.lock);
  s.fallback = kFallbackFace;
  s.hooks = {};
  // The next lookup scans again. Open faces and the stock font are kept, because existing fonts
  // and contexts still point to them.
  s.families.clear();
  s.scanned = false;
}
