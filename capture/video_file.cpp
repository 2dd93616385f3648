#include "capture/video_file.h"

#include <malloc.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "capture/output_file.h"
#include "capture/picture_files.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace capture {

namespace {

// One frame lasts 800 x 449 dot clocks of 1 / 25,175,000 s: 1,796 / 125,875 s.
constexpr AVRational frame_duration = {1796, 125875};
constexpr AVRational frame_rate = {125875, 1796};
// 320 x 200 shown at 4:3: each pixel 5 wide for 6 high.
constexpr AVRational vga_pixel_shape = {5, 6};

struct KindSettings {
  const char* extension;
  const char* muxer;
  const char* codec;
  AVPixelFormat pixel_format;
  int width;
  int height;
  AVRational pixel_shape;
};

KindSettings settings_of(VideoKind kind) {
  switch (kind) {
    case VideoKind::lossless_mkv:
      return {".mkv",          "matroska",           "ffv1",
              AV_PIX_FMT_BGR0, machine::frame_width, machine::frame_height,
              vga_pixel_shape};
    case VideoKind::h264_mp4:
      return {".mp4",
              "mp4",
              "libx264",
              AV_PIX_FMT_YUV420P,
              VideoEncoder::scaled_width,
              VideoEncoder::scaled_height,
              {1, 1}};
    case VideoKind::vp9_webm:
      break;
  }
  return {".webm",
          "webm",
          "libvpx-vp9",
          AV_PIX_FMT_YUV420P,
          VideoEncoder::scaled_width,
          VideoEncoder::scaled_height,
          {1, 1}};
}

std::string av_error_text(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

struct CodecContextDeleter {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextDeleter>;

struct FrameDeleter {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using Frame = std::unique_ptr<AVFrame, FrameDeleter>;

struct PacketDeleter {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketDeleter>;

struct ScalerDeleter {
  void operator()(SwsContext* scaler) const { sws_freeContext(scaler); }
};
using Scaler = std::unique_ptr<SwsContext, ScalerDeleter>;

// Threads each group's encoder runs on, and the most groups encoded at
// once, fixed for the kind, never from --jobs: x264's bytes depend on its
// thread count. Measured at 15 jobs on 2,100 frames (bench/capture/
// measure_video.sh): one x264 at 1280 x 960 holds some 130 MB on one
// thread, about 250 MB on six, and VP9 some 150 MB on one (its threads
// cost more memory than they save time); FFV1 at 320 x 200 a few MB. So
// H.264 encodes two groups at once on six threads each, VP9 four groups on
// one thread each, and FFV1 as many groups as there are workers: at 15
// jobs about 450, 550 and 400 MB in all, where one group a worker held
// 1,640 MB for H.264 and 1,820 MB for VP9.
struct GroupThreads {
  int threads;
  int most_at_once;
};
GroupThreads group_threads_of(VideoKind kind) {
  switch (kind) {
    case VideoKind::h264_mp4:
      return {6, 2};
    case VideoKind::vp9_webm:
      return {1, 4};
    case VideoKind::lossless_mkv:
      break;
  }
  return {1, std::numeric_limits<int>::max()};
}

// An encoder for one group of pictures, on the calling thread only: the
// same settings give the same bytes, whatever else runs beside it.
CodecContext open_encoder(VideoKind kind, int crf, bool global_header, std::string* error) {
  const KindSettings settings = settings_of(kind);
  const AVCodec* codec = avcodec_find_encoder_by_name(settings.codec);
  if (codec == nullptr) {
    *error = std::string("FFmpeg has no ") + settings.codec + " encoder here";
    return nullptr;
  }
  CodecContext context(avcodec_alloc_context3(codec));
  if (context == nullptr) {
    *error = "out of memory";
    return nullptr;
  }
  context->width = settings.width;
  context->height = settings.height;
  context->pix_fmt = settings.pixel_format;
  context->sample_aspect_ratio = settings.pixel_shape;
  context->time_base = frame_duration;
  context->framerate = frame_rate;
  context->gop_size = VideoEncoder::group_frames;
  context->thread_count = group_threads_of(kind).threads;
  if (global_header) {
    context->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  }
  AVDictionary* options = nullptr;
  switch (kind) {
    case VideoKind::lossless_mkv:
      context->color_range = AVCOL_RANGE_JPEG;
      av_dict_set(&options, "level", "3", 0);
      av_dict_set(&options, "coder", "range_tab", 0);
      av_dict_set(&options, "context", "1", 0);
      av_dict_set(&options, "slicecrc", "1", 0);
      break;
    case VideoKind::h264_mp4:
    case VideoKind::vp9_webm:
      // The scaler converts with BT.709's matrix into the studio range;
      // say so, or a player may guess otherwise.
      context->color_range = AVCOL_RANGE_MPEG;
      context->colorspace = AVCOL_SPC_BT709;
      context->color_primaries = AVCOL_PRI_BT709;
      context->color_trc = AVCOL_TRC_IEC61966_2_1;
      if (kind == VideoKind::h264_mp4) {
        av_dict_set(&options, "preset", "veryfast", 0);
        av_dict_set(&options, "crf", std::to_string(crf).c_str(), 0);
      } else {
        context->bit_rate = 0;  // constant quality
        av_dict_set(&options, "deadline", "realtime", 0);
        av_dict_set(&options, "cpu-used", "8", 0);
        av_dict_set(&options, "crf", std::to_string(crf).c_str(), 0);
        av_dict_set(&options, "row-mt", "0", 0);
        // Real time looks no frame ahead whatever this says; saying it
        // spares the buffers for 25 frames, some 80 MB an encoder.
        av_dict_set(&options, "lag-in-frames", "0", 0);
      }
      break;
  }
  const int opened = avcodec_open2(context.get(), codec, &options);
  av_dict_free(&options);
  if (opened < 0) {
    *error =
        std::string("cannot start the ") + settings.codec + " encoder: " + av_error_text(opened);
    return nullptr;
  }
  return context;
}

bool drain_packets(AVCodecContext* context, AVPacket* packet, EncodedBatch* encoded) {
  for (;;) {
    const int received = avcodec_receive_packet(context, packet);
    if (received == AVERROR(EAGAIN) || received == AVERROR_EOF) {
      return true;
    }
    if (received < 0) {
      encoded->error = av_error_text(received);
      return false;
    }
    EncodedPiece& piece = encoded->pieces.emplace_back();
    piece.bytes.assign(packet->data, packet->data + packet->size);
    piece.pts = packet->pts;
    piece.dts = packet->dts;
    piece.key = (packet->flags & AV_PKT_FLAG_KEY) != 0;
    av_packet_unref(packet);
  }
}

}  // namespace

std::optional<VideoKind> video_kind_for(const std::string& path) {
  const std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || path.find('/', dot) != std::string::npos) {
    return std::nullopt;
  }
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const VideoKind kind : {VideoKind::lossless_mkv, VideoKind::h264_mp4, VideoKind::vp9_webm}) {
    if (extension == settings_of(kind).extension) {
      return kind;
    }
  }
  return std::nullopt;
}

struct VideoEncoder::Muxer {
  OutputFile file;
  AVFormatContext* format = nullptr;
  AVStream* stream = nullptr;

  // FFmpeg's reason when writing failed; the unfinished file is then
  // given up.
  std::string failure(int code) {
    std::string why = "cannot write " + file.target() + ": " + av_error_text(code);
    close();
    file.discard();
    return why;
  }

  // FFmpeg's own file: what it has written is all there once this is done.
  int close() {
    if (format == nullptr || format->pb == nullptr) {
      return 0;
    }
    return avio_closep(&format->pb);
  }

  ~Muxer() {
    close();
    if (format != nullptr) {
      avformat_free_context(format);
    }
  }
};

std::optional<int> largest_crf_of(VideoKind kind) {
  switch (kind) {
    case VideoKind::h264_mp4:
      return VideoEncoder::largest_h264_crf;
    case VideoKind::vp9_webm:
      return VideoEncoder::largest_vp9_crf;
    case VideoKind::lossless_mkv:
      break;
  }
  return std::nullopt;
}

// Enough groups to keep the workers busy, within what the kind's memory
// allows; every group waiting to be written counts.
int VideoEncoder::most_batches_in_flight(int workers) const {
  const GroupThreads group = group_threads_of(kind_);
  return std::clamp((workers + group.threads - 1) / group.threads, 1, group.most_at_once);
}

VideoEncoder::VideoEncoder(std::string path, VideoKind kind, std::optional<int> crf,
                           machine::Pace pace)
    : path_(std::move(path)),
      kind_(kind),
      crf_(crf.value_or(kind == VideoKind::vp9_webm ? default_vp9_crf : default_h264_crf)),
      refreshes_per_frame_(static_cast<int>(pace)),
      muxer_(std::make_unique<Muxer>()) {}

VideoEncoder::~VideoEncoder() = default;

bool VideoEncoder::open(std::string* error) {
  av_log_set_level(AV_LOG_QUIET);  // failures are told in one line of ours
  const KindSettings settings = settings_of(kind_);
  Muxer& m = *muxer_;
  if (!m.file.open(path_, error)) {
    return false;
  }
  const auto fail = [&](const std::string& why) {
    *error = "cannot write " + path_ + ": " + why;
    m.close();
    m.file.discard();
    return false;
  };
  // FFmpeg opens by name the temporary file OutputFile has made beside the
  // target (and the MP4 muxer opens it again to read it back and put the
  // index first); a FIFO or a device it is handed as the descriptor
  // OutputFile opened, to write in order.
  const std::string url = m.file.seekable() ? "file:" + m.file.temporary_path()
                                            : "pipe:" + std::to_string(m.file.descriptor());
  if (avformat_alloc_output_context2(&m.format, nullptr, settings.muxer, url.c_str()) < 0) {
    return fail(std::string("FFmpeg has no ") + settings.muxer + " muxer here");
  }
  // No random identifiers and no library version in the file, so the same
  // frames always make the same bytes.
  m.format->flags |= AVFMT_FLAG_BITEXACT;
  const int opened = avio_open(&m.format->pb, url.c_str(), AVIO_FLAG_WRITE);
  if (opened < 0) {
    return fail(av_error_text(opened));
  }
  std::string problem;
  // Opened once here for what the file's header says of the stream.
  const CodecContext reference =
      open_encoder(kind_, crf_, (m.format->oformat->flags & AVFMT_GLOBALHEADER) != 0, &problem);
  if (reference == nullptr) {
    return fail(problem);
  }
  m.stream = avformat_new_stream(m.format, nullptr);
  if (m.stream == nullptr ||
      avcodec_parameters_from_context(m.stream->codecpar, reference.get()) < 0) {
    return fail("out of memory");
  }
  // The stream counts refreshes; calm, a frame lasts two of them.
  m.stream->time_base = frame_duration;
  m.stream->avg_frame_rate = av_div_q(frame_rate, AVRational{refreshes_per_frame_, 1});
  m.stream->r_frame_rate = m.stream->avg_frame_rate;
  m.stream->sample_aspect_ratio = settings.pixel_shape;
  AVDictionary* options = nullptr;
  if (kind_ == VideoKind::h264_mp4) {
    // The index first, so that a player or a web page can start before the
    // whole file has come. A pipe cannot be gone back over to put it there:
    // fragments carry their own.
    av_dict_set(&options, "movflags",
                m.file.seekable() ? "+faststart" : "frag_keyframe+empty_moov+default_base_moof", 0);
  }
  const int written = avformat_write_header(m.format, &options);
  av_dict_free(&options);
  if (written < 0) {
    *error = m.failure(written);
    return false;
  }
  return true;
}

EncodedBatch VideoEncoder::encode(const FrameBatch& batch) const {
  EncodedBatch encoded = encode_group(batch);
#ifdef __GLIBC__
  // The encoder's memory goes back to the system now: freed in this
  // thread's arena, the C library would keep it there, out of reach of
  // the encoder the next group starts on another worker, and the workers'
  // arenas together would hold several times the bound above.
  malloc_trim(0);
#endif
  return encoded;
}

EncodedBatch VideoEncoder::encode_group(const FrameBatch& batch) const {
  EncodedBatch encoded;
  const KindSettings settings = settings_of(kind_);
  const auto fail = [&](const std::string& why) {
    encoded.pieces.clear();
    encoded.error = "cannot write " + path_ + ": " + why;
    return std::move(encoded);
  };
  std::string problem;
  const CodecContext context = open_encoder(
      kind_, crf_, (muxer_->format->oformat->flags & AVFMT_GLOBALHEADER) != 0, &problem);
  if (context == nullptr) {
    return fail(problem);
  }
  const Scaler scaler(sws_getContext(machine::frame_width, machine::frame_height, AV_PIX_FMT_BGR0,
                                     settings.width, settings.height, settings.pixel_format,
                                     SWS_POINT, nullptr, nullptr, nullptr));
  const Frame frame(av_frame_alloc());
  const Packet packet(av_packet_alloc());
  if (scaler == nullptr || frame == nullptr || packet == nullptr) {
    return fail("out of memory");
  }
  if (settings.pixel_format != AV_PIX_FMT_BGR0) {
    const int* bt709 = sws_getCoefficients(SWS_CS_ITU709);
    sws_setColorspaceDetails(scaler.get(), bt709, 1, bt709, 0, 0, 1 << 16, 1 << 16);
  }
  frame->format = settings.pixel_format;
  frame->width = settings.width;
  frame->height = settings.height;
  frame->sample_aspect_ratio = settings.pixel_shape;
  frame->color_range = context->color_range;
  frame->colorspace = context->colorspace;
  frame->color_primaries = context->color_primaries;
  frame->color_trc = context->color_trc;
  if (av_frame_get_buffer(frame.get(), 0) < 0) {
    return fail("out of memory");
  }
  std::vector<std::uint32_t> rgb(machine::frame_bytes);
  for (const CapturedFrame& captured : batch) {
    // The frame's own colours: B, G, R and an unused byte, in memory order.
    std::array<std::uint32_t, machine::dac_entries> colours{};
    for (int i = 0; i < machine::dac_entries; ++i) {
      const machine::DisplayColour colour = display_colour(captured.dac[i]);
      const std::uint8_t bgr0[4] = {colour.blue, colour.green, colour.red, 0};
      std::memcpy(&colours[i], bgr0, 4);
    }
    for (int i = 0; i < machine::frame_bytes; ++i) {
      rgb[i] = colours[captured.frame_memory[i]];
    }
    // The encoder may still hold the last frame's pictures.
    if (av_frame_make_writable(frame.get()) < 0) {
      return fail("out of memory");
    }
    const auto* source = reinterpret_cast<const std::uint8_t*>(rgb.data());
    const int source_stride = machine::frame_width * 4;
    sws_scale(scaler.get(), &source, &source_stride, 0, machine::frame_height, frame->data,
              frame->linesize);
    frame->pts = captured.index;
    const int sent = avcodec_send_frame(context.get(), frame.get());
    if (sent < 0) {
      return fail(av_error_text(sent));
    }
    if (!drain_packets(context.get(), packet.get(), &encoded)) {
      return fail(encoded.error);
    }
  }
  const int flushed = avcodec_send_frame(context.get(), nullptr);
  if (flushed < 0 || !drain_packets(context.get(), packet.get(), &encoded)) {
    return fail(flushed < 0 ? av_error_text(flushed) : encoded.error);
  }
  return encoded;
}

bool VideoEncoder::write(EncodedBatch& encoded, std::string* error) {
  Muxer& m = *muxer_;
  const Packet packet(av_packet_alloc());
  if (packet == nullptr) {
    *error = "cannot write " + path_ + ": out of memory";
    return false;
  }
  for (const EncodedPiece& piece : encoded.pieces) {
    if (av_new_packet(packet.get(), static_cast<int>(piece.bytes.size())) < 0) {
      *error = "cannot write " + path_ + ": out of memory";
      return false;
    }
    std::memcpy(packet->data, piece.bytes.data(), piece.bytes.size());
    packet->pts = piece.pts * refreshes_per_frame_;
    packet->dts = piece.dts * refreshes_per_frame_;
    packet->duration = refreshes_per_frame_;
    packet->flags = piece.key ? AV_PKT_FLAG_KEY : 0;
    packet->stream_index = 0;
    av_packet_rescale_ts(packet.get(), frame_duration, m.stream->time_base);
    const int written = av_write_frame(m.format, packet.get());
    av_packet_unref(packet.get());
    if (written < 0) {
      *error = m.failure(written);
      return false;
    }
  }
  return true;
}

bool VideoEncoder::finish(std::string* error) {
  Muxer& m = *muxer_;
  const int ended = av_write_trailer(m.format);
  if (ended < 0) {
    *error = m.failure(ended);
    return false;
  }
  const int closed = m.close();
  if (closed < 0) {
    *error = m.failure(closed);
    return false;
  }
  return m.file.commit(error);
}

}  // namespace capture
