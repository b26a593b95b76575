/*
 * Turns a key such as "a.psb@inv 50" into a player: Motion_createPlayer splits it at '@', reads
 * the file and inflates it if needed, parses the options into a filter, lets the installed device
 * run that filter over the textures and then hands it the same bytes. The device is a table of
 * function pointers copied into shared state, and the functions here that call it hold one
 * recursive lock from lookup to return. It has to be installed before a player is asked for, else
 * creation logs and gives null. The filters change pixels in place and leave alpha alone.
 */
#include "resource/motion_device.h"

#include <zlib.h>

#include <cstdio>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <cctype>
#include <mutex>
#include <optional>

#include "base/color.h"
#include "base/dib_image.h"
#include "platform/debug_log.h"
#include "stream/stream_io.h"

namespace {

// Recursive, so a device function that calls back into this code on the same thread does not
// deadlock.
std::recursive_mutex& deviceLock() {
  static std::recursive_mutex lock;
  return lock;
}

std::optional<MotionDevice>& installed() {
  static std::optional<MotionDevice> device;
  return device;
}

// Only text is lowered, so tail has to be lower case already. tolower is undefined for values
// outside unsigned char, hence the ASCII check; other characters have to match exactly.
bool endsWithNoCase(std::u16string_view text, std::u16string_view tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    char16_t a = text[text.size() - tail.size() + i], b = tail[i];
    if (a < 0x80) a = char16_t(std::tolower(a));
    if (a != b) return false;
  }
  return true;
}

// The whole file, its size found by seeking to the end; false when it does not open or reads
// short.
bool readWhole(const char16_t* path, std::vector<uint8_t>* out) {
  StreamIO* s = StreamIO_OpenFile(path);
  if (!s) return false;
  int size = StreamIO_Seek(s, 0, SEEK_END) == 0 ? StreamIO_Tell(s) : -1;
  bool ok = size >= 0 && StreamIO_Seek(s, 0, SEEK_SET) == 0;
  if (ok) {
    out->resize(size_t(size));
    // An empty file succeeds with no bytes and no read call.
    ok = size == 0 || StreamIO_ReadFull(s, out->data(), size) == size;
  }
  StreamIO_Close(s);
  if (!ok) out->clear();
  return ok;
}

int hexDigit(char16_t c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Words of the options, split at blanks.
std::vector<std::u16string> words(const char16_t* text) {
  std::vector<std::u16string> out;
  std::u16string word;
  for (const char16_t* p = text; p && *p; ++p) {
    if (*p == ' ' || *p == '\t') {
      if (!word.empty()) out.push_back(std::move(word)), word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) out.push_back(std::move(word));
  return out;
}

// A percent word as "%d" reads it: an optional sign and digits, anything after them ignored.
bool percentOf(const std::u16string& word, int* percent) {
  size_t i = 0;
  bool negative = false;
  if (i < word.size() && (word[i] == '-' || word[i] == '+')) negative = word[i++] == '-';
  if (i >= word.size() || word[i] < '0' || word[i] > '9') return false;
  long long v = 0;
  // Held at 1048576 after each digit, so a long run of digits cannot overflow; amountOf cuts the
  // value to 100 afterwards.
  for (; i < word.size() && word[i] >= '0' && word[i] <= '9'; ++i) v = std::min<long long>(v * 10 + (word[i] - '0'), 1 << 20);
  *percent = int(negative ? -v : v);
  return true;
}

// Percent to 0..255, the amount the filters move by; out-of-range percents are held to 0..100,
// since a larger move would wrap the channel bytes.
int amountOf(int percent) { return std::clamp(percent, 0, 100) * 255 / 100; }

}  // namespace

void Motion_setDevice(const MotionDevice* device) {
  std::lock_guard<std::recursive_mutex> hold(deviceLock());
  if (device) {
    installed() = *device;
  } else {
    installed().reset();
  }
}

// Points into the shared slot: Motion_setDevice(nullptr) ends the life of what it points at, and a
// new install overwrites it. Takes no lock itself.
const MotionDevice* Motion_device() { return installed() ? &*installed() : nullptr; }

bool MotionData_inflate(const uint8_t* data, size_t size, std::vector<uint8_t>* out) {
  out->clear();
  if (!data || size < 8 || std::memcmp(data, "PSBZ", 4) != 0) return false;
  uint32_t length = uint32_t(data[4]) | uint32_t(data[5]) << 8 | uint32_t(data[6]) << 16 | uint32_t(data[7]) << 24;
  // The stated length is only an upper bound until the data has inflated to it: the buffer grows
  // with what arrives, so a header alone allocates nothing.
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return false;
  z.next_in = const_cast<Bytef*>(data + 8);
  z.avail_in = uInt(std::min<size_t>(size - 8, UINT32_MAX));
  uint8_t chunk[16384];
  bool ok = false;
  while (true) {
    z.next_out = chunk;
    z.avail_out = sizeof chunk;
    int rc = inflate(&z, Z_NO_FLUSH);
    size_t got = sizeof chunk - z.avail_out;
    // out never exceeds length here, so the subtraction cannot wrap. With 20000 stated and 16384
    // kept, a next chunk of more than 3616 bytes ends the loop as a failure.
    if (got > length - out->size()) break;  // more than stated
    out->insert(out->end(), chunk, chunk + got);
    if (rc == Z_STREAM_END) {
      ok = out->size() == length;
      break;
    }
    if (rc != Z_OK || (got == 0 && z.avail_in == 0)) break;  // damaged or cut short
  }
  inflateEnd(&z);
  if (!ok) {
    out->clear();
    out->shrink_to_fit();
  }
  return ok;
}

bool MotionData_read(const char16_t* path, std::vector<uint8_t>* out) {
  out->clear();
  if (!path) return false;
  std::u16string name(path);
  // A name that already ends in ".psbz" does not match and goes straight to inflation.
  if (endsWithNoCase(name, u".psb")) {
    if (readWhole(name.c_str(), out)) return true;
    name += u'z';
  }
  std::vector<uint8_t> packed;
  if (!readWhole(name.c_str(), &packed) || !MotionData_inflate(packed.data(), packed.size(), out)) {
    DebugLog(u"! MotionData_read: %s cannot be read\n", name.c_str());
    return false;
  }
  return true;
}

// ---- texture filters ------------------------------------------------------------------------

bool ColorFilter_parseColour(const char16_t* text, uint8_t* red, uint8_t* green, uint8_t* blue) {
  if (!text || !*text) return false;
  std::u16string_view t(text);
  if (t[0] == '#') {
    int d[6];
    // Reads at most six digits, so longer text stays inside d; only lengths of 4 and 7 are
    // accepted below, and just the digits filled in are looked at.
    for (size_t i = 1; i < t.size() && i <= 6; ++i) d[i - 1] = hexDigit(t[i]);
    if (t.size() == 4 && d[0] >= 0 && d[1] >= 0 && d[2] >= 0) {
      *red = uint8_t(d[0]), *green = uint8_t(d[1]), *blue = uint8_t(d[2]);
      return true;
    }
    if (t.size() == 7) {
      for (int v : d)
        if (v < 0) return false;
      *red = uint8_t(d[0] * 16 + d[1]), *green = uint8_t(d[2] * 16 + d[3]), *blue = uint8_t(d[4] * 16 + d[5]);
      return true;
    }
    return false;
  }
  int index = ColorName_Find(text);
  if (index < 0) return false;
  // The named value holds red in its low byte: 0x0080FF gives red 255, green 128, blue 0.
  uint32_t v = ColorName_Value(index);
  *red = uint8_t(v), *green = uint8_t(v >> 8), *blue = uint8_t(v >> 16);
  return true;
}

void TextureFilter_colourise(uint8_t* bgra, size_t pixels, const uint8_t* table, int amount) {
  for (size_t i = 0; i < pixels; ++i, bgra += 4) {
    const int b = bgra[0], g = bgra[1], r = bgra[2];
    // The weights sum to just over 1, so white still gives 255; the mask keeps the index within
    // the 256 entries of four bytes.
    const uint8_t* t = table + 4 * (int(0.114478 * b + 0.586611 * g + 0.298912 * r) & 255);
    // The arithmetic is signed, so a channel can also go down: 200 towards 100 by 127 moves by
    // -100 * 127 / 255 = -49, to 151. An amount of 255 lands exactly on the table's value.
    bgra[0] = uint8_t(b + (t[0] - b) * amount / 255);
    bgra[1] = uint8_t(g + (t[1] - g) * amount / 255);
    bgra[2] = uint8_t(r + (t[2] - r) * amount / 255);
  }
}

void TextureFilter_silhouette(uint8_t* bgra, size_t pixels, uint8_t red, uint8_t green, uint8_t blue) {
  for (size_t i = 0; i < pixels; ++i, bgra += 4) bgra[0] = blue, bgra[1] = green, bgra[2] = red;
}

// The full step is 255 minus twice the channel: 200 by 255 moves by -145, to 55. At an amount of
// 127 the picture turns nearly flat grey, each channel landing on 127 or 128.
void TextureFilter_invert(uint8_t* bgra, size_t pixels, int amount) {
  for (size_t i = 0; i < pixels; ++i, bgra += 4)
    for (int c = 0; c < 3; ++c) bgra[c] = uint8_t(bgra[c] + ((255 - bgra[c]) - bgra[c]) * amount / 255);
}

// An unreadable colour leaves the kind at kNone, and an unreadable percent counts as 100. "col
// #f00 50" gives red 15 and an amount of 50 * 255 / 100 = 127; a percent after "sil COLOUR" is not
// read.
MotionFilter MotionFilter_parse(const char16_t* options) {
  MotionFilter f;
  std::vector<std::u16string> w = words(options);
  if (w.empty()) return f;
  int percent = 100;
  if (w[0] == u"col" && w.size() >= 2 && ColorFilter_parseColour(w[1].c_str(), &f.red, &f.green, &f.blue)) {
    if (w.size() >= 3) percentOf(w[2], &percent);
    f.kind = MotionFilter::kColourise;
  } else if (w[0] == u"sil" && w.size() >= 2 && ColorFilter_parseColour(w[1].c_str(), &f.red, &f.green, &f.blue)) {
    f.kind = MotionFilter::kSilhouette;
  } else if (w[0] == u"inv") {
    if (w.size() >= 2) percentOf(w[1], &percent);
    f.kind = MotionFilter::kInvert;
  }
  f.amount = amountOf(percent);
  return f;
}

void MotionFilter_apply(const MotionFilter& f, uint8_t* bgra, size_t pixels) {
  // Each filter keeps its settings for the pass under its own lock.
  static std::mutex colourLock, silhouetteLock, invertLock;
  switch (f.kind) {
    case MotionFilter::kColourise: {
      std::lock_guard<std::mutex> hold(colourLock);
      uint8_t table[256 * 4] = {};
      ColorFilter_buildGradient(table, uint32_t(f.red) | uint32_t(f.green) << 8 | uint32_t(f.blue) << 16);
      TextureFilter_colourise(bgra, pixels, table, f.amount);
      break;
    }
    case MotionFilter::kSilhouette: {
      std::lock_guard<std::mutex> hold(silhouetteLock);
      TextureFilter_silhouette(bgra, pixels, f.red, f.green, f.blue);
      break;
    }
    case MotionFilter::kInvert: {
      std::lock_guard<std::mutex> hold(invertLock);
      TextureFilter_invert(bgra, pixels, f.amount);
      break;
    }
    case MotionFilter::kNone:
      break;
  }
}

// ---- players --------------------------------------------------------------------------------

void* Motion_createPlayer(const char16_t* key) {
  if (!key) return nullptr;
  std::u16string k(key);
  size_t at = k.find(u'@');
  std::u16string path = k.substr(0, at);
  std::u16string options = at == std::u16string::npos ? std::u16string() : k.substr(at + 1);
  std::lock_guard<std::recursive_mutex> hold(deviceLock());
  const MotionDevice* d = Motion_device();
  if (!d || !d->createPlayer) {
    DebugLog(u"! Motion_createPlayer: no motion device for %s\n", key);
    return nullptr;
  }
  std::vector<uint8_t> data;
  if (!MotionData_read(path.c_str(), &data)) return nullptr;
  MotionFilter filter = MotionFilter_parse(options.c_str());
  if (filter.kind != MotionFilter::kNone && d->filterTextures) {
    // Runs before createPlayer because the pass changes the textures inside data in place. filter
    // is a local, so the context pointer is good only while this function runs.
    d->filterTextures(
        d->user, data.data(), data.size(),
        [](uint8_t* bgra, size_t pixels, void* context) {
          MotionFilter_apply(*static_cast<const MotionFilter*>(context), bgra, pixels);
        },
        &filter);
  }
  // data is freed on return, so a player cannot go on using these bytes later.
  void* player = d->createPlayer(d->user, data.data(), data.size());
  if (player && d->resetPlayer) d->resetPlayer(d->user, player, 0);
  return player;
}

void Motion_releasePlayer(void* player) {
  std::lock_guard<std::recursive_mutex> hold(deviceLock());
  const MotionDevice* d = Motion_device();
  if (player && d && d->releasePlayer) d->releasePlayer(d->user, player);
}

namespace {

// The slot is a pointer to member, so one function serves the table entries that take only user;
// an empty slot is skipped.
void deviceCall(void (*MotionDevice::*slot)(void*)) {
  std::lock_guard<std::recursive_mutex> hold(deviceLock());
  const MotionDevice* d = Motion_device();
  if (d && d->*slot) (d->*slot)(d->user);
}

}  // namespace

void Motion_tick() { deviceCall(&MotionDevice::tick); }
void Motion_releaseAll() { deviceCall(&MotionDevice::releaseAll); }

// The zeros are written first so that both outputs are set even when no player, device or slot
// answers.
void Motion_getPlayerInfo(void* player, float* a, float* b) {
  *a = *b = 0;
  std::lock_guard<std::recursive_mutex> hold(deviceLock());
  const MotionDevice* d = Motion_device();
  if (player && d && d->getInfo) d->getInfo(d->user, player, a, b);
}
