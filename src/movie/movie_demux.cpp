// The movie's container side: each job's stream, libwebm's reader over it, the demux job (track
// set-up, the cluster walk in passes, the end of the file), the read-ahead job and the probe.
//
// libwebm's callback parser (webm::WebmParser) reads the file front to back through a
// webm::Reader over the job's own stream; OnFrame queues {time + loop offset, position, size}
// and skips the frame's bytes, which the decoding jobs read again through their own streams.
// A looping movie parses the file again for each pass.
#include <vpx/vp8dx.h>
#include <webm/callback.h>
#include <webm/reader.h>
#include <webm/status.h>
#include <webm/webm_parser.h>

#include <climits>
#include <cmath>

#include "base/dib_image.h"
#include "movie/movie_internal.h"
#include "movie/movie_threads.h"
#include "platform/audio/audio_device.h"
#include "platform/debug_log.h"
#include "render/yuv_shader.h"
#include "sound/direct_sound.h"
#include "stream/stream_io.h"

namespace {

constexpr int32_t kStopParse = 1;  // a status of our own: the callback ends the parse
constexpr int64_t kReadAheadNs = 5000000000;
constexpr size_t kMaxQueued = 8192;  // blocks per queue the demux runs ahead at most
constexpr uint32_t kSoundFrames = 8192;
constexpr int64_t kTimeMax = INT64_MAX / 4;

// ---- the stream and its reader ------------------------------------------------------------------

// A webm::Reader over a stream: reads and skips within the size taken once at the start.
class StreamReader : public webm::Reader {
public:
  explicit StreamReader(StreamIO* stream) : stream_(stream) {
    if (StreamIO_Seek(stream, 0, 2) == 0) size_ = std::max(0, StreamIO_Tell(stream));
    StreamIO_Seek(stream, 0, 0);
  }
  void rewind() {
    position_ = 0;
    StreamIO_Seek(stream_, 0, 0);
    at_ = 0;
  }
  webm::Status Read(std::size_t count, std::uint8_t* buffer, std::uint64_t* done) override {
    *done = 0;
    uint64_t left = size_ > position_ ? size_ - position_ : 0;
    int want = static_cast<int>(std::min<uint64_t>({count, left, uint64_t(INT_MAX)}));
    if (want <= 0) return webm::Status(webm::Status::kEndOfFile);
    if (at_ != position_ && StreamIO_Seek(stream_, static_cast<int>(position_), 0) != 0)
      return webm::Status(webm::Status::kEndOfFile);
    int got = StreamIO_Read(stream_, buffer, want);
    if (got <= 0) {
      at_ = UINT64_MAX;
      return webm::Status(webm::Status::kEndOfFile);
    }
    position_ += static_cast<uint64_t>(got);
    at_ = position_;
    *done = static_cast<uint64_t>(got);
    return webm::Status(*done == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
  }
  webm::Status Skip(std::uint64_t count, std::uint64_t* done) override {
    uint64_t left = size_ > position_ ? size_ - position_ : 0;
    *done = std::min(count, left);
    if (*done == 0) return webm::Status(webm::Status::kEndOfFile);
    position_ += *done;
    return webm::Status(*done == count ? webm::Status::kOkCompleted : webm::Status::kOkPartial);
  }
  std::uint64_t Position() const override { return position_; }

private:
  StreamIO* stream_;
  uint64_t size_ = 0;
  uint64_t position_ = 0;  // the parser's position
  uint64_t at_ = 0;        // the stream's position (UINT64_MAX: unknown)
};

// Skips what is left of a frame.
webm::Status skipFrame(webm::Reader* reader, std::uint64_t* remaining) {
  while (*remaining > 0) {
    std::uint64_t skipped = 0;
    webm::Status status = reader->Skip(*remaining, &skipped);
    *remaining -= skipped;
    if (!status.ok()) return status;
  }
  return webm::Status(webm::Status::kOkCompleted);
}

// ---- track set-up -------------------------------------------------------------------------------

void setupVideo(Movie* m, const webm::TrackEntry& track) {
  const webm::Video& video = track.video.value();
  uint64_t w = video.pixel_width.value(), h = video.pixel_height.value();
  if (!Movie_sizeAccepted(static_cast<int64_t>(std::min<uint64_t>(w, INT64_MAX)),
                          static_cast<int64_t>(std::min<uint64_t>(h, INT64_MAX)))) {
    DebugLog(u"! Movie : %s : no picture of %d x %d\n", m->fileName, static_cast<int>(std::min<uint64_t>(w, INT_MAX)),
             static_cast<int>(std::min<uint64_t>(h, INT_MAX)));
    return;
  }
  if (vpx_codec_dec_init(&m->vpx, vpx_codec_vp8_dx(), nullptr, 0) != VPX_CODEC_OK) {
    DebugLog(u"! Movie : %s : the VP8 decoder does not start\n", m->fileName);
    return;
  }
  m->vpxReady = true;
  m->width = static_cast<int32_t>(w);
  m->height = static_cast<int32_t>(h);
  m->frame = YuvFrame_create(static_cast<int>(w), static_cast<int>(h));
  m->hasVideo = true;
  MovieThreads_Enqueue(MOVIE_JOB_VIDEO, m);
  m->setJobState(m->videoState, MOVIE_JOB_IDLE);
}

// The Vorbis decoder from the three headers; false (nothing kept running) when a header is
// refused: a damaged header would leave the decoder without its set-up.
bool initVorbis(Movie* m) {
  vorbis_info_init(&m->vorbisInfo);
  vorbis_comment_init(&m->vorbisComment);
  for (int i = 0; i < 3; i++) {
    std::vector<uint8_t>& bytes = m->headers->packet[i];
    ogg_packet packet{};
    packet.packet = bytes.data();
    packet.bytes = static_cast<long>(bytes.size());
    packet.b_o_s = i == 0;
    packet.packetno = i;
    if (vorbis_synthesis_headerin(&m->vorbisInfo, &m->vorbisComment, &packet) != 0) return false;
  }
  if (vorbis_synthesis_init(&m->vorbisDsp, &m->vorbisInfo) != 0) return false;
  vorbis_block_init(&m->vorbisDsp, &m->vorbisBlock);
  m->vorbisReady = true;
  m->packetNumber = 3;
  return true;
}

void setupAudio(Movie* m, const webm::TrackEntry& track) {
  const std::vector<uint8_t>& codecPrivate = track.codec_private.value();
  auto* headers = new VorbisHeaders;
  if (!Movie_SplitVorbisHeaders(codecPrivate.data(), codecPrivate.size(),
                                static_cast<uint32_t>(track.audio.value().channels.value() & 0xFF), headers)) {
    DebugLog(u"! Movie : %s : the Vorbis headers do not fit their track; the movie plays without sound\n", m->fileName);
    delete headers;
    return;
  }
  m->headers = headers;
  if (!initVorbis(m)) {
    DebugLog(u"! Movie : %s : the Vorbis headers are damaged; the movie plays without sound\n", m->fileName);
    return;
  }
  // The buffer runs at the stream's own rate and channel count (the identification header's).
  int channels = m->vorbisInfo.channels;
  long rate = m->vorbisInfo.rate;
  if (channels < 1 || channels > 8 || rate < 1000 || rate > 192000) {
    DebugLog(u"! Movie : %s : no sound of %d channels at %d Hz\n", m->fileName, channels, static_cast<int>(rate));
    return;
  }
  WaveFormat format = WaveFormat_Pcm16(static_cast<uint16_t>(channels), static_cast<uint32_t>(rate));
  int32_t result = 0;
  AudioBuffer* sound = DirectSound_CreateBuffer(format, format.blockAlign * kSoundFrames, &result);
  if (!sound) {
    DirectSoundError(result);
    return;
  }
  {
    std::lock_guard<std::mutex> guard(m->lock);
    m->sound = sound;
    m->soundStarted = false;
    m->writeOffset = 0;
  }
  m->hasAudio = true;
  MovieThreads_Enqueue(MOVIE_JOB_AUDIO, m);
  m->setJobState(m->audioState, MOVIE_JOB_IDLE);
}

// The tracks are read: a job that was not set up has nothing to do.
void setupDone(Movie* m) {
  std::lock_guard<std::mutex> guard(m->lock);
  m->setUp = true;
  for (std::atomic<int32_t>* s : {&m->readAheadState, &m->videoState, &m->audioState})
    if (*s == MOVIE_JOB_NONE) *s = MOVIE_JOB_IDLE;
  m->waits.wakeReady();
}

// The demux queues nothing more (read by Movie_hasCaughtUp).
void setParsed(Movie* m) {
  std::lock_guard<std::mutex> guard(m->lock);
  m->parsed = true;
  m->waits.wakeReady();
}

void waitForPlay(Movie* m) {
  Movie_waitFor(m, [m] { return m->state != MOVIE_OPENED || MovieThreads_isStopping(); });
}

// ---- the demux job ------------------------------------------------------------------------------

struct Tracks {
  uint64_t video = 0, audio = 0;  // track numbers; 0 none
  uint64_t scale = 1000000;       // nanoseconds per timecode unit
  int64_t duration = 0;           // nanoseconds; 0 unknown
  bool played = false;            // the first cluster was reached and the play waited for
};

class DemuxCallback : public webm::Callback {
public:
  DemuxCallback(Movie* movie, Tracks* tracks, int pass, int64_t offset)
      : m_(movie), tracks_(tracks), pass_(pass), offset_(offset) {}
  int blocks = 0;          // frames queued in this pass
  int64_t lastTime = 0;    // of the last queued frame, without the offset

  webm::Status OnInfo(const webm::ElementMetadata&, const webm::Info& info) override {
    tracks_->scale = info.timecode_scale.value();
    if (tracks_->scale == 0 || tracks_->scale > 1000000000000ull) tracks_->scale = 1000000;
    double d = info.duration.is_present() ? info.duration.value() * static_cast<double>(tracks_->scale) : 0;
    tracks_->duration = d > 0 && d < static_cast<double>(kTimeMax) ? static_cast<int64_t>(d) : 0;
    if (pass_ == 0) m_->duration = tracks_->duration;
    return ok();
  }
  webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& track) override {
    if (pass_ != 0 || tracks_->played) return ok();
    webm::TrackType type = track.track_type.value();
    uint64_t number = track.track_number.value();
    if (number == 0) return ok();
    if (type == webm::TrackType::kVideo && !tracks_->video) {
      tracks_->video = number;
      setupVideo(m_, track);
    } else if (type == webm::TrackType::kAudio && !tracks_->audio) {
      tracks_->audio = number;
      setupAudio(m_, track);
    }
    return ok();
  }
  webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster& cluster, webm::Action* action) override {
    *action = webm::Action::kRead;
    clusterTime_ = std::min<uint64_t>(cluster.timecode.value(), uint64_t(kTimeMax));
    if (!tracks_->played) {
      setupDone(m_);
      waitForPlay(m_);
      tracks_->played = true;
    }
    return m_->ending() ? webm::Status(kStopParse) : ok();
  }
  webm::Status OnSimpleBlockBegin(const webm::ElementMetadata&, const webm::SimpleBlock& block, webm::Action* action) override {
    return beginBlock(block, action);
  }
  webm::Status OnBlockBegin(const webm::ElementMetadata&, const webm::Block& block, webm::Action* action) override {
    return beginBlock(block, action);
  }
  webm::Status OnFrame(const webm::FrameMetadata& frame, webm::Reader* reader, std::uint64_t* remaining) override {
    // Only the tracks whose jobs were set up: blocks nobody takes would keep the end waiting.
    bool video = blockTrack_ == tracks_->video && m_->hasVideo, audio = blockTrack_ == tracks_->audio && m_->hasAudio;
    if ((video || audio) && blockTrack_ != 0 && frame.size > 0 && frame.size <= INT32_MAX &&
        frame.position <= uint64_t(kTimeMax)) {
      queue({blockTime_, static_cast<int64_t>(frame.position), static_cast<int32_t>(frame.size)}, video);
      if (video) Movie_WaitUntil(m_, blockTime_ - kReadAheadNs, [this] { return m_->ending(); }, &m_->demuxTimeWait);
    }
    return skipFrame(reader, remaining);
  }

private:
  Movie* m_;
  Tracks* tracks_;
  int pass_;
  int64_t offset_;
  uint64_t clusterTime_ = 0;
  uint64_t blockTrack_ = 0;
  int64_t blockTime_ = 0;

  static webm::Status ok() { return webm::Status(webm::Status::kOkCompleted); }

  webm::Status beginBlock(const webm::Block& block, webm::Action* action) {
    *action = webm::Action::kRead;
    if (m_->ending()) return webm::Status(kStopParse);
    blockTrack_ = block.track_number;
    // In 128 bits: a damaged file's timecodes and scale may be anything.
    __int128 units = static_cast<__int128>(clusterTime_) + block.timecode;
    __int128 time = (units < 0 ? 0 : units) * tracks_->scale;
    blockTime_ = static_cast<int64_t>(std::min<__int128>(time, kTimeMax));
    lastTime = blockTime_;
    blockTime_ = std::min(blockTime_ + offset_, kTimeMax);
    return ok();
  }

  void queue(const MovieBlock& block, bool video) {
    // A file the decoders cannot keep up with does not fill memory: at most kMaxQueued blocks
    // wait per queue.
    Movie_waitFor(m_, [this] {
      return (m_->videoBlocks.size() < kMaxQueued && m_->audioBlocks.size() < kMaxQueued) || m_->ending();
    });
    std::lock_guard<std::mutex> guard(m_->lock);
    m_->allBlocks.push_back(block);
    (video ? m_->videoBlocks : m_->audioBlocks).push_back(block);
    blocks++;
    m_->waits.wakeReady();
  }
};

// The end of a file that does not loop: once the decoding jobs have taken every block, the
// movie stops itself.
void endOfData(Movie* m) {
  Movie_waitFor(m, [m] { return (m->videoBlocks.empty() && m->audioBlocks.empty()) || m->ending(); });
  std::lock_guard<std::mutex> guard(m->lock);
  if (m->state == MOVIE_PLAY) m->state = MOVIE_STOP;
  m->waits.wakeReady();
}

// Waits for the other jobs, then for the owner's close; the decoders go last.
void finish(Movie* m) {
  Movie_waitFor(m, [m] {
    return (m->videoState != MOVIE_JOB_RUNNING && m->audioState != MOVIE_JOB_RUNNING &&
            m->readAheadState != MOVIE_JOB_RUNNING) ||
           MovieThreads_isStopping();
  });
  Movie_waitFor(m, [m] { return m->closing(); });
  if (m->videoState == MOVIE_JOB_RUNNING) return;  // the pool stops under a running job
  if (m->vpxReady) vpx_codec_destroy(&m->vpx);
  m->vpxReady = false;
}

}  // namespace

StreamIO* Movie_OpenStream(const char16_t* fileName) {
  StreamIO* stream = StreamIO_Open(fileName, u"CACHE_I");
  return stream ? stream : StreamIO_Open(fileName, u"FILE");
}

bool Movie_readBlock(StreamIO* stream, const MovieBlock& block, std::vector<uint8_t>* scratch) {
  if (block.size <= 0 || block.position < 0 || block.position > INT_MAX) return false;
  if (scratch->size() < static_cast<size_t>(block.size)) scratch->resize(static_cast<size_t>(block.size));
  if (StreamIO_Seek(stream, static_cast<int>(block.position), 0) != 0) return false;
  return StreamIO_ReadFull(stream, scratch->data(), block.size) == block.size;
}

bool Movie_SplitVorbisHeaders(const uint8_t* data, size_t size, uint32_t channels, VorbisHeaders* out) {
  // P[0] the packet count less one, P[1] the identification header's size, then the comment
  // header's size in Xiph lacing; the setup header takes the rest. Each must fit the bytes.
  if (!data || size < 3) return false;
  size_t identification = data[1], comment = 0, at = 2;
  for (;;) {
    if (at >= size) return false;
    uint8_t b = data[at++];
    comment += b;
    if (b < 255) break;
  }
  if (identification == 0 || comment == 0 || at + identification + comment >= size) return false;
  size_t setup = size - at - identification - comment;
  out->channels = channels & 0xFF;
  const size_t sizes[3] = {identification, comment, setup};
  for (int i = 0; i < 3; i++) {
    out->packet[i].assign(data + at, data + at + sizes[i]);
    at += sizes[i];
  }
  return true;
}

void Movie_DemuxWorker(Movie* m) {
  StreamIO* stream = Movie_OpenStream(m->fileName);
  if (!stream) {
    DebugLog(u"! Movie : cannot open %s\n", m->fileName);
    setParsed(m);
    setupDone(m);
    waitForPlay(m);
    endOfData(m);
    finish(m);
    return;
  }
  MovieThreads_Enqueue(MOVIE_JOB_READ_AHEAD, m);
  m->setJobState(m->readAheadState, MOVIE_JOB_IDLE);

  StreamReader reader(stream);
  Tracks tracks;
  int64_t offset = 0, step = 0;
  for (int pass = 0;; pass++) {
    reader.rewind();
    webm::WebmParser parser;
    DemuxCallback callback(m, &tracks, pass, offset);
    webm::Status status = parser.Feed(&callback, &reader);
    if (!tracks.played) {  // no cluster: the tracks only, or a file that does not parse
      setupDone(m);
      waitForPlay(m);
      tracks.played = true;
    }
    if (status.code == kStopParse || m->ending()) break;
    if (!status.completed_ok())
      DebugLog(u"! Movie : %s : the file ends or breaks off at byte %d (%d)\n", m->fileName,
               static_cast<int>(std::min<uint64_t>(reader.Position(), INT_MAX)), static_cast<int>(status.code));
    if (status.completed_ok() && m->loop && callback.blocks > 0) {
      // The next pass adds the duration (else the last block's time, at least 1 ms).
      if (pass == 0) step = tracks.duration > 0 ? tracks.duration : std::max<int64_t>(callback.lastTime, 1000000);
      offset = std::min(offset + step, kTimeMax);
      continue;
    }
    setParsed(m);
    endOfData(m);
    break;
  }
  setParsed(m);
  finish(m);
  StreamIO_Close(stream);
}

void Movie_ReadAheadWorker(Movie* m) {
  if (!Movie_takeUpPlay(m, m->readAheadState)) return;
  StreamIO* stream = Movie_OpenStream(m->fileName);
  std::vector<uint8_t> scratch;
  MovieBlock block{};
  while (stream && Movie_takeBlock(m, m->allBlocks, &block)) Movie_readBlock(stream, block, &scratch);
  m->setJobState(m->readAheadState, MOVIE_JOB_IDLE);
  StreamIO_Close(stream);
}

// ---- sizes and the probe ------------------------------------------------------------------------

bool Movie_sizeAccepted(int64_t width, int64_t height) {
  return width >= 2 && height >= 2 && width <= kMovieMaxSide && height <= kMovieMaxSide &&
         width * height <= kDibMaxPixels;
}

namespace {

class ProbeCallback : public webm::Callback {
public:
  uint64_t width = 0, height = 0;
  bool found = false;
  webm::Status OnTrackEntry(const webm::ElementMetadata&, const webm::TrackEntry& track) override {
    if (track.track_type.value() != webm::TrackType::kVideo) return webm::Status(webm::Status::kOkCompleted);
    width = track.video.value().pixel_width.value();
    height = track.video.value().pixel_height.value();
    found = true;
    return webm::Status(kStopParse);
  }
  webm::Status OnClusterBegin(const webm::ElementMetadata&, const webm::Cluster&, webm::Action*) override {
    return webm::Status(kStopParse);  // the tracks come before the clusters
  }
};

}  // namespace

bool Movie_Probe(const char16_t* path, int32_t* width, int32_t* height) {
  StreamIO* stream = path ? Movie_OpenStream(path) : nullptr;
  if (!stream) {
    DebugLog(u"! Movie_Probe : cannot open %s\n", path ? path : u"");
    return false;
  }
  ProbeCallback callback;
  {
    StreamReader reader(stream);
    webm::WebmParser parser;
    parser.Feed(&callback, &reader);
  }
  StreamIO_Close(stream);
  if (!callback.found) {
    DebugLog(u"! Movie_Probe : no video track in %s\n", path);
    return false;
  }
  if (!Movie_sizeAccepted(static_cast<int64_t>(std::min<uint64_t>(callback.width, INT64_MAX)),
                          static_cast<int64_t>(std::min<uint64_t>(callback.height, INT64_MAX)))) {
    DebugLog(u"! Movie_Probe : no picture of %d x %d in %s\n", static_cast<int>(std::min<uint64_t>(callback.width, INT_MAX)),
             static_cast<int>(std::min<uint64_t>(callback.height, INT_MAX)), path);
    return false;
  }
  if (width) *width = static_cast<int32_t>(callback.width);
  if (height) *height = static_cast<int32_t>(callback.height);
  return true;
}
