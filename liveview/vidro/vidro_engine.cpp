#include "liveview/vidro/vidro_engine.h"

#include "liveview/vidro/vidro_pictures.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <limits>
#include <pthread.h>
#include <span>
#include <thread>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
#include <libavutil/time.h>
#include <libswscale/swscale.h>
}

namespace vidro {

namespace {

struct FormatCloser {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFreer {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct ScalerFreer {
    void operator()(SwsContext* context) const { sws_freeContext(context); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using ScalerPtr = std::unique_ptr<SwsContext, ScalerFreer>;

void DoNothingOnSignal(int) {}

// FFmpeg's network code waits in poll() slices of 100 ms and consults the interrupt callback only
// between them, so a stop flag alone takes up to 100 ms to be seen. A signal with an empty handler
// makes poll() return EINTR, and FFmpeg then asks the callback at once. The signal is taken only
// if nobody in the process uses it; otherwise Stop simply waits for the slice to end.
int WakeSignal() {
    static const int signal = [] {
        const int candidate = SIGRTMAX - 3;
        struct sigaction current {};
        if (candidate <= SIGRTMIN || sigaction(candidate, nullptr, &current) != 0)
            return 0;
        if ((current.sa_flags & SA_SIGINFO) != 0 || current.sa_handler != SIG_DFL)
            return 0;
        struct sigaction wake {};
        wake.sa_handler = &DoNothingOnSignal;
        sigemptyset(&wake.sa_mask);
        return sigaction(candidate, &wake, nullptr) == 0 ? candidate : 0;
    }();
    return signal;
}

int64_t NowUs() {
    return av_gettime_relative();
}

constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

// The assembler tells "no time stamp" by FFmpeg's own value.
static_assert(kNoTimeStamp == AV_NOPTS_VALUE);

// What a stream decodes with once it is open: the decoder, the picture it decodes into, the
// converter to BGRA (kept while the pictures' size and format stay), whether the decoder takes
// whole units or pictures (vidro_pictures.h) rather than FFmpeg's packets, and how, and whether a
// picture has come out yet.
struct Decoding {
    CodecPtr decoder;
    FramePtr frame;
    ScalerPtr scaler;
    bool wholeUnits = false;
    Assembly assembly = Assembly::H264Units;
    bool connected = false;
};

// How the decoder of `codec` is fed when the engine gathers its input itself; false for a codec
// whose pictures come whole in one packet (Motion JPEG) or that the engine does not gather.
bool AssemblyFor(AVCodecID codec, Assembly& assembly) {
    switch (codec) {
    case AV_CODEC_ID_H264:
        assembly = Assembly::H264Units;
        return true;
    case AV_CODEC_ID_HEVC:
        assembly = Assembly::H265Pictures;
        return true;
    case AV_CODEC_ID_MPEG4:
        assembly = Assembly::Mpeg4Pictures;
        return true;
    default:
        return false;
    }
}

} // namespace

class Session {
public:
    Session(Settings settings, const VidroCallbacks& callbacks, const EngineOptions& options,
            EngineCounters& counters, const Player* owner)
        : settings_(std::move(settings)), callbacks_(callbacks), options_(options),
          counters_(counters), owner_(owner),
          wakeSignal_(options.wakeBlockedRead ? WakeSignal() : 0) {}

    ~Session() { StopAndJoin(); }

    void Start() {
        engine_ = std::thread([this] { RunEngine(); });
        try {
            delivery_ = std::thread([this] { RunDelivery(); });
        } catch (...) {
            StopAndJoin();
            throw;
        }
    }

    // Any thread, a callback included: from now on no callback starts and FFmpeg gives up.
    void RequestStop() {
        stop_.store(true, std::memory_order_release);
        queue_.Stop();
    }

    // From outside the session's threads: the stop order of the module.
    void StopAndJoin() {
        RequestStop();
        if (engine_.joinable()) {
            if (wakeSignal_ != 0) {
                std::unique_lock lock(doneMutex_);
                // Repeated, because the first signal may land just before the thread enters poll().
                while (!engineDone_) {
                    pthread_kill(engine_.native_handle(), wakeSignal_);
                    doneCv_.wait_for(lock, std::chrono::milliseconds(5));
                }
            }
            engine_.join();
        }
        if (delivery_.joinable())
            delivery_.join();
    }

    static thread_local Session* deliveringSession;
    const Player* Owner() const { return owner_; }

private:
    static int Interrupt(void* opaque) {
        const auto* self = static_cast<const Session*>(opaque);
        if (self->stop_.load(std::memory_order_acquire))
            return 1;
        return NowUs() > self->deadline_.load(std::memory_order_relaxed) ? 1 : 0;
    }

    bool Stopping() const { return stop_.load(std::memory_order_acquire); }

    void RunEngine() {
        if (wakeSignal_ != 0) {
            sigset_t set;
            sigemptyset(&set);
            sigaddset(&set, wakeSignal_);
            pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
        }
        try {
            Stream();
        } catch (...) {
            // Only allocation can throw here; the stream is over either way.
            if (!Stopping())
                PostEvent(EventKind::Error, kOutOfMemory);
        }
        queue_.Finish();
        std::lock_guard lock(doneMutex_);
        engineDone_ = true;
        doneCv_.notify_all();
    }

    // Opens the first attempt that works; on failure returns the most telling error.
    int Open(FormatPtr& format) {
        const Plan plan = PlanAttempts(settings_);
        if (!plan.error.empty()) {
            PostEvent(EventKind::Error, plan.error);
            return 0;
        }
        const AVInputFormat* rtsp = av_find_input_format("rtsp");
        int worst = AVERROR(EIO);
        bool any = false;
        for (const Attempt& attempt : plan.attempts) {
            if (Stopping())
                return AVERROR_EXIT;
            counters_.attemptsStarted.fetch_add(1, std::memory_order_relaxed);
            AVFormatContext* context = avformat_alloc_context();
            if (!context)
                return AVERROR(ENOMEM);
            context->interrupt_callback = {&Session::Interrupt, this};
            context->flags |= AVFMT_FLAG_NOBUFFER;
            AVDictionary* options = nullptr;
            // What a camera's answers can make FFmpeg open: this transport's protocols, the RTSP
            // demuxer alone (no demuxer nested inside an RTP payload), the cameras' decoders.
            av_dict_set(&options, "protocol_whitelist", attempt.protocols.c_str(), 0);
            av_dict_set(&options, "format_whitelist", kAllowedFormats, 0);
            av_dict_set(&options, "codec_whitelist", kAllowedDecoders, 0);
            av_dict_set(&options, "rtsp_transport", attempt.transport.c_str(), 0);
            av_dict_set_int(&options, "timeout", options_.ioTimeoutUs, 0);
            // Audio would cost a SETUP round trip and bandwidth for nothing.
            av_dict_set(&options, "allowed_media_types", "video", 0);
            // Only used if the address's description leaves the codec unknown.
            av_dict_set_int(&options, "probesize", 32768, 0);
            av_dict_set_int(&options, "analyzeduration", 100000, 0);
            const int64_t start = NowUs();
            const int64_t deadline = start + options_.attemptDeadlineUs;
            deadline_.store(deadline, std::memory_order_relaxed);
            int result = avformat_open_input(&context, attempt.url.c_str(), rtsp, &options);
            av_dict_free(&options);
            if (result >= 0) {
                format.reset(context);
                return 0;
            }
            if (Stopping())
                return AVERROR_EXIT;
            const int64_t now = NowUs();
            if (IsWaitedOut(result, now - start, options_.ioTimeoutUs, now > deadline))
                result = AVERROR(ETIMEDOUT);
            if (!any || OpenErrorWeight(result) >= OpenErrorWeight(worst))
                worst = result;
            any = true;
        }
        return worst;
    }

    // The engine thread's work: open, pick the video stream, set up its decoder, read until the
    // stream ends or is stopped, then say how it ended.
    void Stream() {
        FormatPtr format;
        const int opened = Open(format);
        if (!format) {
            if (opened < 0 && !Stopping())
                PostEvent(EventKind::Error, DescribeOpenError(opened));
            return;
        }
        deadline_.store(NowUs() + options_.firstPictureDeadlineUs, std::memory_order_relaxed);

        const int video = PickVideoStream(*format);
        if (video < 0)
            return;
        Decoding decoding;
        if (!SetUpDecoder(*format, *format->streams[video], decoding))
            return;
        PacketPtr packet(av_packet_alloc());
        PacketPtr unit(av_packet_alloc());
        decoding.frame.reset(av_frame_alloc());
        if (!packet || !unit || !decoding.frame) {
            PostEvent(EventKind::Error, kOutOfMemory);
            return;
        }
        const int ended = ReadPackets(*format, video, *packet, *unit, decoding);
        if (Stopping())
            return;
        if (decoding.connected) {
            PostEvent(EventKind::Disconnected, {});
            PostEvent(EventKind::Error, kStreamEnded);
        } else {
            PostEvent(EventKind::Error, ended == AVERROR(ENOMEM) ? kOutOfMemory : kNoPicture);
        }
    }

    // The index of the video stream the viewer shows, with every other stream of the input
    // discarded; -1 when there is none (the error is posted) or the session is stopping.
    int PickVideoStream(AVFormatContext& format) {
        int video = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        if (video >= 0 && format.streams[video]->codecpar->codec_id == AV_CODEC_ID_NONE) {
            // The description named no codec FFmpeg knows: look at the stream itself, briefly
            // (the probe limits were set at open).
            if (avformat_find_stream_info(&format, nullptr) < 0 && Stopping())
                return -1;
            video = av_find_best_stream(&format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
        }
        if (video < 0) {
            if (!Stopping())
                PostEvent(EventKind::Error, kNoVideo);
            return -1;
        }
        for (unsigned i = 0; i < format.nb_streams; ++i) {
            if (int(i) != video)
                format.streams[i]->discard = AVDISCARD_ALL;
        }
        return video;
    }

    // Opens the decoder for `stream` into `decoding` and decides whether it takes whole units;
    // false (the error posted) for a codec the viewer does not decode or a decoder that fails.
    bool SetUpDecoder(AVFormatContext& format, const AVStream& stream, Decoding& decoding) {
        // Refused before a single packet reaches a depacketizer or decoder of another codec.
        if (!IsAllowedDecoder(avcodec_get_name(stream.codecpar->codec_id))) {
            PostEvent(EventKind::Error, kUnsupportedVideo);
            return false;
        }
        const AVCodec* codec = avcodec_find_decoder(stream.codecpar->codec_id);
        CodecPtr decoder(codec ? avcodec_alloc_context3(codec) : nullptr);
        if (!decoder || avcodec_parameters_to_context(decoder.get(), stream.codecpar) < 0) {
            PostEvent(EventKind::Error, kUnsupportedVideo);
            return false;
        }
        decoder->pkt_timebase = stream.time_base;
        // One thread, no frame reordering delay: a picture leaves the decoder as soon as its
        // packet is in, and a small camera picture needs no more. (Frame threads would hold a
        // picture back by one frame per extra thread.)
        decoder->thread_count = 1;
        decoder->flags |= AV_CODEC_FLAG_LOW_DELAY;
        // H.264, H.265 and MPEG-4 go to the decoder as whole units or pictures, without FFmpeg's
        // parsers: they end a picture only when the next one begins (vidro_pictures.h tells the
        // whole story). Not when the stream had to be probed: the probe has set up the parser
        // already.
        decoding.wholeUnits = options_.decodeWholeUnits &&
                              AssemblyFor(stream.codecpar->codec_id, decoding.assembly) &&
                              av_stream_get_parser(&stream) == nullptr;
        if (decoding.wholeUnits)
            format.flags |= AVFMT_FLAG_NOPARSE | AVFMT_FLAG_NOFILLIN;
        if (decoding.wholeUnits && decoding.assembly == Assembly::H264Units) {
            // The decoder's chunks mode finishes a picture at its last macroblock.
            decoder->flags2 |= AV_CODEC_FLAG2_CHUNKS;
            // In chunks mode the decoder runs its error concealment over every picture, which
            // made decoding cost over half as much again (measured with bench_viewer). Every
            // transport here is TCP, so no part of a picture goes missing on the way.
            decoder->error_concealment = 0;
        }
        AVDictionary* decoderOptions = nullptr;
        av_dict_set(&decoderOptions, "codec_whitelist", kAllowedDecoders, 0);
        const int decoderOpened = avcodec_open2(decoder.get(), codec, &decoderOptions);
        av_dict_free(&decoderOptions);
        if (decoderOpened < 0) {
            PostEvent(EventKind::Error, kUnsupportedVideo);
            return false;
        }
        decoding.decoder = std::move(decoder);
        return true;
    }

    // Reads the input until it ends, fails or the session stops, and feeds the video stream's
    // packets to the decoder: whole units gathered per picture, or the packets as they come.
    // Returns what ended the reading: FFmpeg's read error, a decoder error, or 0 when stopped.
    int ReadPackets(AVFormatContext& format, int video, AVPacket& packet, AVPacket& unit,
                    Decoding& decoding) {
        PictureAssembler assembler(
            decoding.assembly,
            [&](std::span<uint8_t> bytes, int64_t pts) {
                // Lent to the decoder, which copies what it keeps.
                unit.data = bytes.data();
                unit.size = int(bytes.size());
                unit.pts = unit.dts = pts;
                const int result = DecodePacket(&unit, decoding);
                unit.data = nullptr;
                unit.size = 0;
                return result;
            },
            counters_.assembly);
        int ended = 0;
        while (!Stopping()) {
            const int read = av_read_frame(&format, &packet);
            if (read < 0) {
                ended = read;
                if (decoding.wholeUnits && !Stopping())
                    assembler.Finish();
                break;
            }
            if (packet.stream_index != video) {
                av_packet_unref(&packet);
                continue;
            }
            const int decoded =
                decoding.wholeUnits
                    ? assembler.Add(std::span<const uint8_t>(packet.data, size_t(packet.size)),
                                    packet.pts)
                    : DecodePacket(&packet, decoding);
            av_packet_unref(&packet);
            if (decoded < 0) {
                ended = decoded;
                break;
            }
        }
        return ended;
    }

    // Decodes one packet and delivers the pictures it completes; a negative result ends the
    // stream. The first picture out makes the stream connected.
    int DecodePacket(const AVPacket* input, Decoding& decoding) {
        // A damaged packet is skipped; the next key frame repairs the picture.
        const int sent = avcodec_send_packet(decoding.decoder.get(), input);
        if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR(EAGAIN))
            return sent;
        while (avcodec_receive_frame(decoding.decoder.get(), decoding.frame.get()) >= 0) {
            counters_.picturesDecoded.fetch_add(1, std::memory_order_relaxed);
            if (!decoding.connected) {
                decoding.connected = true;
                deadline_.store(kNoDeadline, std::memory_order_relaxed);
                PostEvent(EventKind::Connected, {});
            }
            Deliver(*decoding.frame, decoding.scaler);
            av_frame_unref(decoding.frame.get());
        }
        return 0;
    }

    void Deliver(const AVFrame& frame, ScalerPtr& scaler) {
        const Size size = FitWithin(frame.width, frame.height, frame.sample_aspect_ratio.num,
                                    frame.sample_aspect_ratio.den, options_.maxFrameWidth,
                                    options_.maxFrameHeight);
        // Reuses the converter while the picture's size and format stay the same.
        SwsContext* next = sws_getCachedContext(
            scaler.release(), frame.width, frame.height, static_cast<AVPixelFormat>(frame.format),
            size.width, size.height, AV_PIX_FMT_BGRA, SWS_BILINEAR, nullptr, nullptr, nullptr);
        scaler.reset(next);
        if (!scaler)
            return;
        std::unique_ptr<Picture> picture = queue_.TakeBuffer();
        if (!picture->Reserve(size.width, size.height)) {
            queue_.Recycle(std::move(picture));
            return;
        }
        uint8_t* planes[4] = {picture->data, nullptr, nullptr, nullptr};
        const int strides[4] = {picture->stride, 0, 0, 0};
        if (sws_scale(scaler.get(), frame.data, frame.linesize, 0, frame.height, planes, strides) <=
            0) {
            queue_.Recycle(std::move(picture));
            return;
        }
        bool dropped = false;
        queue_.PostPicture(std::move(picture), &dropped);
        if (dropped)
            counters_.picturesDropped.fetch_add(1, std::memory_order_relaxed);
    }

    void PostEvent(EventKind kind, std::string text) { queue_.PostEvent(kind, std::move(text)); }

    void RunDelivery() {
        deliveringSession = this;
        for (Event event; queue_.Wait(event);) {
            Dispatch(event);
            queue_.Recycle(std::move(event.picture));
        }
        deliveringSession = nullptr;
    }

    void Dispatch(const Event& event) const {
        void* context = callbacks_.context;
        switch (event.kind) {
        case EventKind::Connected:
            if (callbacks_.connected)
                callbacks_.connected(context);
            break;
        case EventKind::Disconnected:
            if (callbacks_.disconnected)
                callbacks_.disconnected(context);
            break;
        case EventKind::Error:
            if (callbacks_.error)
                callbacks_.error(context, event.text.c_str());
            break;
        case EventKind::Frame:
            if (callbacks_.frame) {
                const Picture& p = *event.picture;
                callbacks_.frame(context, p.data, p.width, p.height, p.stride);
            }
            break;
        }
    }

    const Settings settings_;
    const VidroCallbacks callbacks_;
    const EngineOptions options_;
    EngineCounters& counters_;
    const Player* const owner_;
    const int wakeSignal_;

    std::atomic<bool> stop_{false};
    std::atomic<int64_t> deadline_{kNoDeadline};

    EventQueue queue_;

    std::mutex doneMutex_;
    std::condition_variable doneCv_;
    bool engineDone_ = false;

    std::thread engine_;
    std::thread delivery_;
};

thread_local Session* Session::deliveringSession = nullptr;

void InitialiseFfmpegOnce() {
    static std::once_flag once;
    std::call_once(once, [] {
        avformat_network_init();
        if (av_log_get_level() == AV_LOG_INFO)
            av_log_set_level(AV_LOG_QUIET);
    });
}

Player::Player(const VidroCallbacks& callbacks, EngineOptions options)
    : callbacks_(callbacks), options_(options) {
    InitialiseFfmpegOnce();
}

Player::~Player() {
    std::lock_guard lock(control_);
    session_.reset();
}

void Player::SetInt(int id, int32_t value) {
    std::lock_guard lock(settingsMutex_);
    if (id == VIDRO_HTTP_PORT)
        settings_.httpPort = value;
    else if (id == VIDRO_HTTPS_PORT)
        settings_.httpsPort = value;
}

void Player::SetText(int id, const char* utf8) {
    std::string text = utf8 ? utf8 : "";
    std::lock_guard lock(settingsMutex_);
    switch (id) {
    case VIDRO_MEDIA_URL:
        settings_.mediaUrl = std::move(text);
        break;
    case VIDRO_MEDIA_USERNAME:
        settings_.username = std::move(text);
        break;
    case VIDRO_MEDIA_PASSWORD:
        settings_.password = std::move(text);
        break;
    case VIDRO_RTSP_STREAM:
        settings_.rtspStream = std::move(text);
        break;
    default:
        break;
    }
}

Settings Player::CurrentSettings() const {
    std::lock_guard lock(settingsMutex_);
    return settings_;
}

bool Player::StopFromCallback() {
    Session* current = Session::deliveringSession;
    if (!current || current->Owner() != this)
        return false;
    current->RequestStop();
    return true;
}

void Player::Play() {
    if (StopFromCallback())
        return;
    std::lock_guard lock(control_);
    session_.reset();
    session_ = std::make_unique<Session>(CurrentSettings(), callbacks_, options_, counters_, this);
    try {
        session_->Start();
    } catch (...) {
        session_.reset();
        throw;
    }
}

void Player::Stop() {
    if (StopFromCallback())
        return;
    std::lock_guard lock(control_);
    session_.reset();
}

} // namespace vidro
