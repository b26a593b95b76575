// varnetool movie FILE.webm [--probe] [--at T,...] [--out DIR] [--wav OUT.wav] [--play] [--game DIR]
//
// A movie through a "MOVIE3D" layer as the engine shows it. --probe prints its picture size.
// Headless (the default), on a fake clock and the null sound device: with --at, the frames at
// those times (seconds after the first frame) as PNGs in DIR (FILE's name and the time in
// milliseconds, "op_1500.png"); with --wav, what it sounded like until it ended, as a 44100 Hz
// stereo WAV. --play shows it in a window with sound until it ends or the window is closed.
//
// The YUV effect is the game's ".\data\shader\yuv.fx": the game folder is DIR of --game, else
// the current folder. FILE is a host path; the folder DIR of --out is made when it is not there.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "commands.h"
#include "base/dib_image.h"
#include "main/program.h"
#include "mixer/mixer_hooks.h"
#include "movie/movie.h"
#include "movie/movie3d.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "platform/window/window.h"
#include "render/direct3d.h"
#include "render/yuv_shader.h"
#include "scene/frame_layer.h"
#include "shell/app.h"
#include "shell/clock.h"
#include "shell/shell_game.h"
#include "sound/direct_sound.h"
#include "stream/stream_io.h"
#include "system/config.h"

namespace {

struct Options {
  const char* file = nullptr;
  bool probe = false, play = false;
  std::vector<int> atMs;
  const char* out = ".";
  const char* wav = nullptr;
  const char* game = nullptr;
};

bool readTimes(const char* text, std::vector<int>* out) {
  std::stringstream in(text);
  for (std::string item; std::getline(in, item, ',');) {
    char* end = nullptr;
    double seconds = std::strtod(item.c_str(), &end);
    if (item.empty() || *end || !(seconds >= 0) || seconds > 86400) return false;
    out->push_back(static_cast<int>(seconds * 1000 + 0.5));
  }
  std::sort(out->begin(), out->end());
  return !out->empty();
}

bool readOptions(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    if (!std::strcmp(argv[i], "--probe")) o->probe = true;
    else if (!std::strcmp(argv[i], "--play")) o->play = true;
    else if (!std::strcmp(argv[i], "--at") && i + 1 < argc) {
      if (!readTimes(argv[++i], &o->atMs)) return false;
    } else if (!std::strcmp(argv[i], "--out") && i + 1 < argc) o->out = argv[++i];
    else if (!std::strcmp(argv[i], "--wav") && i + 1 < argc) o->wav = argv[++i];
    else if (!std::strcmp(argv[i], "--game") && i + 1 < argc) o->game = argv[++i];
    else if (!o->file && argv[i][0] != '-') o->file = argv[i];
    else return false;
  }
  return o->file != nullptr;
}

// ---- headless ---------------------------------------------------------------------------------

std::atomic<uint32_t>& fakeNow() {
  static std::atomic<uint32_t> now{1000};
  return now;
}
uint32_t fakeSource(void*) { return fakeNow().load(); }

// Waits in real time, at most 20 s, until the movie has done what is due at the fake clock.
bool waitForMovie(Movie* m) { return Movie_waitCaughtUp(m, 20000); }

// One 10 ms step: the clock, the layer timers (the volume and the end test) and the sound. The
// movie's waits are told only when something became due at the new reading (a frame's time, the
// demux's read-ahead, room in the sound buffer): otherwise its jobs all wait for times still to
// come, and waking them at every step would cost each step a round of thread switches for
// nothing, most of the steps between two frames.
void step(Movie* m, std::vector<int16_t>* sound) {
  fakeNow().fetch_add(10);
  Clock_setTick(Clock_adjusted(Clock_realTime()));
  Clock_update();
  size_t at = sound->size();
  sound->resize(at + 2 * kAudioMixStepFrames);
  AudioNull_Render(sound->data() + at, kAudioMixStepFrames);
  if (!Movie_hasCaughtUp(m)) Movie_clockMoved();
}

// The tree drawn and written straight from the back buffer, which is not presented: a picture as
// large as the game shows (8192 x 8192, 256 MB) is held once, not again in the presented frame
// and in the copies a PNG of it would be converted through.
bool writeTreePng(const char* path) {
  if (!Direct3D_beginScene()) return false;
  Render_clearTarget(0xFF000000);
  FrameLayer_drawSubtree(FrameLayer_getRoot());
  Direct3D_endScene();
  GfxSurface* back = nullptr;
  if (Direct3D_device()->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back) != D3D_OK) return false;
  D3DSURFACE_DESC desc{};
  D3DLOCKED_RECT locked{};
  bool ok = back->GetDesc(&desc) == D3D_OK && back->LockRect(&locked, nullptr, D3DLOCK_READONLY) == D3D_OK;
  if (ok) {
    ok = Tool_WriteRowsPng(path, static_cast<const uint8_t*>(locked.pBits), desc.Width, desc.Height, locked.Pitch);
    back->UnlockRect();
  }
  back->Release();
  return ok;
}

// Samples of sound held before they go to the WAV file (about 370 ms).
constexpr size_t kSoundHeld = 32768;

int runHeadless(const Options& o, FrameLayer* layer, const std::string& stem) {
  Movie* m = Movie3D_data(layer)->movie;
  Movie3D_Play(layer);
  Movie_waitFirstFrame(m, 20000);
  // The first step plays the sound: the movie's audio job must have filled and started it first
  // (it may not even have begun when the first frame is in).
  if (!waitForMovie(m)) {
    std::fprintf(stderr, "movie: the movie does not keep up\n");
    return 1;
  }
  uint32_t start = fakeNow().load();
  std::vector<int16_t> sound;
  int status = 0;
  std::error_code made;
  if (!o.atMs.empty() && (std::filesystem::create_directories(o.out, made), made)) {
    std::fprintf(stderr, "movie: cannot make the folder %s\n", o.out);
    return 1;
  }
  for (int at : o.atMs) {
    while (fakeNow().load() - start < uint32_t(at)) {
      step(m, &sound);
      if (!waitForMovie(m)) {
        std::fprintf(stderr, "movie: the movie does not keep up\n");
        return 1;
      }
    }
    std::string png = (std::filesystem::path(o.out) / (stem + "_" + std::to_string(at) + ".png")).string();
    if (writeTreePng(png.c_str())) {
      std::printf("%s\n", png.c_str());
    } else {
      std::fprintf(stderr, "movie: cannot write %s\n", png.c_str());
      status = 1;
    }
  }
  if (o.wav) {
    // The sound goes to the file as it comes, a few hundred milliseconds at a time through the
    // same memory, rather than the whole of it held until the end.
    std::error_code why;
    auto cannotWrite = [&] {
      std::fprintf(stderr, "movie: cannot write %s: %s\n", o.wav, why.message().c_str());
      return 1;
    };
    AudioWavWriter* wav = AudioWav_Begin(o.wav, &why);
    if (!wav) return cannotWrite();
    size_t frames = 0;
    auto add = [&] {
      frames += sound.size() / 2;
      bool added = AudioWav_Add(wav, sound.data(), sound.size() / 2);
      sound.clear();
      return added;
    };
    bool ok = add();
    // On to the end (an hour at most: a looping movie is cut there).
    while (ok && Movie3D_IsPlaying(layer) && fakeNow().load() - start < 3600000u) {
      step(m, &sound);
      if (!waitForMovie(m)) break;
      if (sound.size() >= kSoundHeld) ok = add();
    }
    ok = ok && add();
    if (!AudioWav_End(wav, &why) || !ok) return cannotWrite();  // a failed Add fails the end too
    std::printf("%s: %.2f s\n", o.wav, double(frames) / kAudioOutputRate);
  }
  return status;
}

// ---- in a window ------------------------------------------------------------------------------

int runWindow(FrameLayer* layer) {
  Movie3D_Play(layer);
  for (;;) {
    WinMsg msg;
    while (Window_PeekMessage(&msg, true)) {
      if (msg.message == WM_QUIT || msg.message == WM_CLOSE) return 0;
      if (msg.message != WM_TIMER) Window_Dispatch(&msg);
    }
    Clock_setTick(Clock_adjusted(Clock_realTime()));
    Clock_update();
    FrameLayer_frameUpdate();
    if (Render_needsDraw()) FrameLayer_renderFrame(FrameLayer_getRootLayer());
    if (!Movie3D_IsPlaying(layer)) return 0;
    Thread_Sleep(5);
  }
}

int Run(int argc, char** argv) {
  Options o;
  if (!readOptions(argc, argv, &o)) {
    std::fprintf(stderr, "usage: varnetool movie FILE.webm [--probe] [--at T,...] [--out DIR] [--wav OUT.wav] [--play] "
                         "[--game DIR]\n");
    return 2;
  }
  std::error_code ec;
  std::filesystem::path file = std::filesystem::absolute(o.file, ec);
  PathResolver_SetBase(o.game ? std::filesystem::absolute(o.game, ec) : std::filesystem::current_path(ec));
  PathResolver_AddRoot(file.parent_path());
  StreamIOMan_Setup();
  std::u16string path = Text_FromUtf8(file.string());
  int32_t w = 0, h = 0;
  // The probe takes the pictures the game shows (Movie_sizeAccepted), so the back buffer below,
  // sized to the picture, stays within what the game would make for it.
  if (!Movie_Probe(path.c_str(), &w, &h)) {
    std::fprintf(stderr,
                 "movie: %s is not a movie with a picture the game shows (a video track of at most 16383 a side "
                 "and %lld pixels)\n",
                 o.file, static_cast<long long>(kDibMaxPixels));
    StreamIOMan_Release();
    return 1;
  }
  if (o.probe) {
    std::printf("%dx%d\n", w, h);
    StreamIOMan_Release();
    return 0;
  }

  bool headless = !o.play;
  if (headless) {
    Timer_SetSource(fakeSource, nullptr);
    Movie_announceClock(true);  // step() tells the movie of the moves that make something due
    AudioDevice_SetDefaultBackend(AudioBackend::Null);
  }
  GameTimer_init();
  // The Movie volume as the program reads it: the user's sound settings (their defaults).
  Config_init();
  MixerHooks mixer = Mixer_hooks();
  Program_fillMixerHooks(&mixer);
  Mixer_setHooks(&mixer);
  // A back buffer of the picture's size only when a picture is drawn: headless without --at,
  // nothing is, and the smallest one spares clearing a frame's worth of memory for nothing.
  bool drawn = !headless || !o.atMs.empty();
  Direct3DSettings settings;
  settings.screenWidth = settings.backBufferWidth = drawn ? std::max(w, 64) : 64;
  settings.screenHeight = settings.backBufferHeight = drawn ? std::max(h, 64) : 64;
  settings.aspectMode = 1;
  Direct3D_setSettings(settings);
  ShellGame game{};
  game.CfgIni_getAspectMode = [](void*) { return 1; };  // the back buffer shown as it is
  ShellGame_set(&game);
  bool ok = headless ? Direct3D_init(nullptr) && (FrameLayer_init(), true)
                     : Window_Init(nullptr) && Tool_OpenMainWindow();
  DirectSound_Init(nullptr);
  YUVShader_init();
  int status = 0;
  if (!ok) {
    std::fprintf(stderr, "movie: no %s\n", headless ? "device" : "window (without a display, leave out --play)");
    status = 1;
  } else if (!YUVShader_hasEffect()) {
    std::fprintf(stderr, "movie: no data\\shader\\yuv.fx in the game folder (give --game DIR)\n");
    status = 1;
  } else {
    FrameLayer_setupCameras();
    FrameLayer* layer = Movie3D_New(0, FrameLayer_getRoot());
    FrameLayer_SetVisible(layer, 1);
    FrameLayer_setCamera(layer, 4);  // one unit per back-buffer pixel
    RectF rect = {0, 0, float(w), float(h)};
    Movie3D_SetSourceRect(layer, &rect);
    Movie3D_Open(layer, path.c_str());
    status = headless ? runHeadless(o, layer, file.stem().string()) : runWindow(layer);
  }
  FrameLayer_shutdown();  // closes the movie
  MovieThreads_Stop();
  YUVShader_release();
  DirectSound_Release();
  Direct3D_release();
  if (!headless) {
    Direct3D_setPresentTarget(nullptr);
    App_removeHooks();
    Window_Shutdown();
  }
  ShellGame_set(nullptr);
  Mixer_setHooks(nullptr);
  Config_freeSoundChannels();
  Timer_SetSource(nullptr, nullptr);
  Movie_announceClock(false);
  StreamIOMan_Release();
  return status;
}

}  // namespace

VARNETOOL_COMMAND(movie,
                  "movie FILE.webm [--probe] [--at T,...] [--out DIR] [--wav OUT.wav] [--play] [--game DIR]"
                  "  a movie through a MOVIE3D layer: its size, frames as PNGs, its sound as a WAV, or played",
                  Run);
