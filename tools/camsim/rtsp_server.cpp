#include "tools/camsim/rtsp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gio/gio.h>
#include <glib.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <gst/video/video.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include "tools/camsim/cgi_store.h"
#include "tools/camsim/frame_counter.h"
#include "tools/camsim/http_server.h"
#include "tools/camsim/tls_relay.h"

namespace seekmark::camsim {

namespace {

constexpr int kBitrateKbps = 1000;
constexpr std::string_view kRole = "viewer";

// A profile of /media.amp: a resolution and a test pattern of its own, so that a viewer (or a
// test) can tell which profile it was given.
struct StreamProfile {
    int width;
    int height;
    int pattern; // videotestsrc: 0 smpte, 18 ball, 11 circular, 10 checkers-8, 21 pinwheel,
                 // 22 spokes, 23 gradient, 24 colors, 14 zone-plate
};
constexpr std::array<StreamProfile, 9> kProfiles = {{
    {640, 480, 0},
    {320, 240, 18},
    {800, 600, 11},
    {1024, 768, 10},
    {1280, 720, 21},
    {480, 360, 22},
    {352, 288, 23},
    {176, 144, 24},
    {1280, 960, 14},
}};

std::string Endpoint(const sockaddr_in& address) {
    char text[INET_ADDRSTRLEN] = {};
    ::inet_ntop(AF_INET, &address.sin_addr, text, sizeof text);
    return std::string(text) + ":" + std::to_string(ntohs(address.sin_port));
}

// A connected pair of TCP sockets on the loopback interface, both with Nagle's delay off; the
// first non-blocking. Returns 0, or the errno of the step that failed (nothing is left open).
int LoopbackPair(int pair[2]) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const int rendezvous = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    bool ok =
        rendezvous >= 0 &&
        ::bind(rendezvous, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
        ::listen(rendezvous, 1) == 0 &&
        ::getsockname(rendezvous, reinterpret_cast<sockaddr*>(&address), &length) == 0;
    if (ok) {
        pair[0] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ok = pair[0] >= 0 &&
             ::connect(pair[0], reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    }
    if (ok) {
        pair[1] = ::accept4(rendezvous, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        ok = pair[1] >= 0;
    }
    const int error = ok ? 0 : errno;
    if (rendezvous >= 0)
        ::close(rendezvous);
    if (!ok) {
        for (int i = 0; i < 2; ++i)
            if (pair[i] >= 0)
                ::close(pair[i]);
        pair[0] = pair[1] = -1;
        return error;
    }
    const int on = 1;
    for (int i = 0; i < 2; ++i)
        ::setsockopt(pair[i], IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    ::fcntl(pair[0], F_SETFL, ::fcntl(pair[0], F_GETFL) | O_NONBLOCK);
    return 0;
}

std::int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// The decoded value of `key` in a query "a=1&b=2"; null when absent.
std::optional<std::string> QueryParameter(std::string_view query, std::string_view key) {
    while (!query.empty()) {
        const auto amp = query.find('&');
        const auto item = query.substr(0, amp);
        const auto eq = item.find('=');
        if (PercentDecode(item.substr(0, eq)) == key)
            return eq == std::string_view::npos ? std::string()
                                                : PercentDecode(item.substr(eq + 1));
        if (amp == std::string_view::npos)
            break;
        query.remove_prefix(amp + 1);
    }
    return std::nullopt;
}

std::optional<int> ParseDimension(std::string_view text, int max) {
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Even sizes only: the encoders take 4:2:0 pictures.
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty() || value < 16 ||
        value > max || value % 2 != 0)
        return std::nullopt;
    return value;
}

// How often pictures and key frames come.
struct StreamTiming {
    int framesPerSecond = 25;
    int keyFrameInterval = 25; // a viewer that joins waits a second at most
};

std::string LaunchLine(const StreamChoice& choice, const StreamTiming& timing) {
    const long frameNanoseconds = 1000000000L / timing.framesPerSecond;
    std::string line =
        "( videotestsrc name=testsrc is-live=true pattern=" + std::to_string(choice.pattern) +
        " ! video/x-raw,format=I420,width=" + std::to_string(choice.width) +
        ",height=" + std::to_string(choice.height) +
        ",framerate=" + std::to_string(timing.framesPerSecond) + "/1 ! ";
    if (choice.codec == StreamChoice::Codec::Mpeg4) {
        line += "avenc_mpeg4 name=enc bitrate=" + std::to_string(kBitrateKbps * 1000) +
                " gop-size=" + std::to_string(timing.keyFrameInterval) +
                " ! rtpmp4vpay name=pay0 pt=96 config-interval=1 max-ptime=" +
                std::to_string(frameNanoseconds) + " )";
    } else if (choice.codec == StreamChoice::Codec::H265) {
        // Parameter sets before every key frame, as for H.264.
        line += "x265enc tune=zerolatency speed-preset=ultrafast key-int-max=" +
                std::to_string(timing.keyFrameInterval) +
                " bitrate=" + std::to_string(kBitrateKbps) +
                (choice.slices > 1 ? " option-string=slices=" + std::to_string(choice.slices)
                                   : std::string()) +
                " ! rtph265pay name=pay0 pt=96 config-interval=1 )";
    } else {
        // Parameter sets before every key frame (config-interval=1): a viewer that joins late
        // decodes from the next one; without them its first frames decode with errors.
        line += "x264enc tune=zerolatency speed-preset=ultrafast key-int-max=" +
                std::to_string(timing.keyFrameInterval) +
                " bitrate=" + std::to_string(kBitrateKbps) +
                " ! rtph264pay name=pay0 pt=96 config-interval=1 )";
    }
    return line;
}

bool HasElement(const char* name) {
    GstElementFactory* factory = gst_element_factory_find(name);
    if (factory == nullptr)
        return false;
    gst_object_unref(factory);
    return true;
}

// What the GStreamer side reads while serving; shared with the event loop's thread.
struct StreamState {
    std::atomic<std::uint32_t> enabled_profiles{0};
    std::atomic<bool> mpeg4{false};
    std::atomic<bool> h265{false};
    bool frame_counter = false; // set before the GStreamer thread starts
    StreamTiming timing;        // set before the GStreamer thread starts
};

// The request's path and query as the client sent them ("/media.amp?streamprofile=profile2").
std::string PathOf(const GstRTSPUrl* url) {
    if (url == nullptr || url->abspath == nullptr)
        return {};
    std::string path = url->abspath;
    if (url->query != nullptr)
        path += std::string("?") + url->query;
    return path;
}

std::optional<StreamChoice> ChooseForUrl(const StreamState& state, const GstRTSPUrl* url) {
    if (url == nullptr || url->abspath == nullptr)
        return std::nullopt;
    return ChooseStream(url->abspath, url->query != nullptr ? url->query : "",
                        state.enabled_profiles.load(), state.mpeg4, state.h265);
}

// ---------------------------------------------------------------------------------------------
// A media factory that builds the stream a request's path and query ask for: the mount points
// match the path alone, so the query is read here.

struct StreamFactory {
    GstRTSPMediaFactory parent;
    const StreamState* state;
};
struct StreamFactoryClass {
    GstRTSPMediaFactoryClass parent;
};

// The MPEG-4 encoder of Debian 12 (gst-libav 1.22 on libavcodec 5.1) stamps every frame it
// puts out with the time 2^63 ns, so the stream's sink would wait for ever before sending the
// first one. Without B-frames it puts out one frame for each it takes, in order: each output
// frame gets the time of the input frame it came from, moved as the encoder moves its output
// segment (it starts it 1000 hours later, to leave room for decoding times before presentation).
struct FrameTimes {
    std::mutex mutex;
    std::deque<std::pair<GstClockTime, GstClockTime>> pending; // pts, duration
    std::optional<GstClockTime> input_start;
    std::optional<GstClockTime> output_start;
};

std::optional<GstClockTime> SegmentStart(GstPadProbeInfo* info) {
    GstEvent* event = gst_pad_probe_info_get_event(info);
    if (event == nullptr || GST_EVENT_TYPE(event) != GST_EVENT_SEGMENT)
        return std::nullopt;
    const GstSegment* segment = nullptr;
    gst_event_parse_segment(event, &segment);
    if (segment == nullptr || segment->format != GST_FORMAT_TIME)
        return std::nullopt;
    return segment->start;
}

GstPadProbeReturn RememberFrameTime(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* times = static_cast<FrameTimes*>(data);
    const std::lock_guard lock(times->mutex);
    if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
        const GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
        times->pending.emplace_back(GST_BUFFER_PTS(buffer), GST_BUFFER_DURATION(buffer));
    } else if (const auto start = SegmentStart(info)) {
        times->input_start = start;
    } else if (GstEvent* event = gst_pad_probe_info_get_event(info);
               event != nullptr && GST_EVENT_TYPE(event) == GST_EVENT_FLUSH_STOP) {
        times->pending.clear();
    }
    return GST_PAD_PROBE_OK;
}

GstPadProbeReturn RestoreFrameTime(GstPad*, GstPadProbeInfo* info, gpointer data) {
    auto* times = static_cast<FrameTimes*>(data);
    const std::lock_guard lock(times->mutex);
    if ((info->type & GST_PAD_PROBE_TYPE_BUFFER) == 0) {
        if (const auto start = SegmentStart(info))
            times->output_start = start;
        return GST_PAD_PROBE_OK;
    }
    if (times->pending.empty())
        return GST_PAD_PROBE_OK;
    auto [pts, duration] = times->pending.front();
    times->pending.pop_front();
    if (GST_CLOCK_TIME_IS_VALID(pts) && times->input_start && times->output_start)
        pts = pts - *times->input_start + *times->output_start;
    GstBuffer* buffer = gst_buffer_make_writable(gst_pad_probe_info_get_buffer(info));
    GST_BUFFER_PTS(buffer) = pts;
    GST_BUFFER_DTS(buffer) = pts;
    GST_BUFFER_DURATION(buffer) = duration;
    info->data = buffer;
    return GST_PAD_PROBE_OK;
}

void CarryFrameTimes(GstElement* bin) {
    GstElement* encoder = gst_bin_get_by_name(GST_BIN(bin), "enc");
    if (encoder == nullptr)
        return;
    auto* times = new FrameTimes;
    g_object_set_data_full(G_OBJECT(encoder), "camsim-frame-times", times,
                           [](gpointer p) { delete static_cast<FrameTimes*>(p); });
    const auto types = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER |
                                                    GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM |
                                                    GST_PAD_PROBE_TYPE_EVENT_FLUSH);
    GstPad* sink = gst_element_get_static_pad(encoder, "sink");
    GstPad* src = gst_element_get_static_pad(encoder, "src");
    gst_pad_add_probe(sink, types, &RememberFrameTime, times, nullptr);
    gst_pad_add_probe(src, types, &RestoreFrameTime, times, nullptr);
    gst_object_unref(sink);
    gst_object_unref(src);
    gst_object_unref(encoder);
}

// Paints each raw picture's frame number into it on its way from the test pattern to the encoder
// (frame_counter.h). videotestsrc numbers its pictures in the buffer offset, from 0 when the
// stream's pipeline starts.
GstPadProbeReturn StampFrameNumber(GstPad* pad, GstPadProbeInfo* info, gpointer) {
    GstBuffer* buffer = gst_pad_probe_info_get_buffer(info);
    if (buffer == nullptr || GST_BUFFER_OFFSET(buffer) == GST_BUFFER_OFFSET_NONE)
        return GST_PAD_PROBE_OK;
    GstVideoInfo video;
    GstCaps* caps = gst_pad_get_current_caps(pad);
    const bool known = caps != nullptr && gst_video_info_from_caps(&video, caps);
    if (caps != nullptr)
        gst_caps_unref(caps);
    if (!known || GST_VIDEO_INFO_FORMAT(&video) != GST_VIDEO_FORMAT_I420)
        return GST_PAD_PROBE_OK;
    buffer = gst_buffer_make_writable(buffer);
    info->data = buffer;
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &video, buffer, GST_MAP_WRITE))
        return GST_PAD_PROBE_OK;
    PaintFrameCounter(GST_BUFFER_OFFSET(buffer), GST_VIDEO_FRAME_WIDTH(&frame),
                      GST_VIDEO_FRAME_HEIGHT(&frame),
                      static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0)),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0),
                      static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 1)),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 1),
                      static_cast<std::uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 2)),
                      GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 2));
    gst_video_frame_unmap(&frame);
    return GST_PAD_PROBE_OK;
}

void NumberFrames(GstElement* bin) {
    GstElement* source = gst_bin_get_by_name(GST_BIN(bin), "testsrc");
    if (source == nullptr)
        return;
    GstPad* pad = gst_element_get_static_pad(source, "src");
    gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_BUFFER, &StampFrameNumber, nullptr, nullptr);
    gst_object_unref(pad);
    gst_object_unref(source);
}

GstElement* CreateStreamElement(GstRTSPMediaFactory* factory, const GstRTSPUrl* url) {
    const auto* self = reinterpret_cast<StreamFactory*>(factory);
    const auto choice = ChooseForUrl(*self->state, url);
    if (!choice)
        return nullptr;
    GError* error = nullptr;
    GstElement* element = gst_parse_launch_full(LaunchLine(*choice, self->state->timing).c_str(),
                                                nullptr, GST_PARSE_FLAG_PLACE_IN_BIN, &error);
    if (error != nullptr) {
        std::fprintf(stderr, "camsim: RTSP pipeline for %s: %s\n", PathOf(url).c_str(),
                     error->message);
        g_error_free(error);
        if (element != nullptr)
            gst_object_unref(element);
        return nullptr;
    }
    if (choice->codec == StreamChoice::Codec::Mpeg4)
        CarryFrameTimes(element);
    if (self->state->frame_counter)
        NumberFrames(element);
    return element;
}

void StreamFactoryClassInit(gpointer klass, gpointer) {
    static_cast<GstRTSPMediaFactoryClass*>(klass)->create_element = &CreateStreamElement;
}

GType StreamFactoryType() {
    static const GType type = g_type_register_static_simple(
        GST_TYPE_RTSP_MEDIA_FACTORY, "CamsimStreamFactory", sizeof(StreamFactoryClass),
        &StreamFactoryClassInit, sizeof(StreamFactory), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// ---------------------------------------------------------------------------------------------
// Authorization that also refuses a stream the camera does not serve (a profile switched off)
// with 404, after the credentials have been checked, as the camera answers a stranger 401
// whatever the path.

struct CameraAuth {
    GstRTSPAuth parent;
    const StreamState* state;
};
struct CameraAuthClass {
    GstRTSPAuthClass parent;
};

// The stock check, saved when the class is made (GLib does that once, under its type lock).
gboolean (*stock_check)(GstRTSPAuth*, GstRTSPContext*, const gchar*) = nullptr;

bool IsMountPath(std::string_view path) {
    return path == "/mpqvga" || path == "/mpeg4/media.amp" || path == "/h265/media.amp" ||
           path == "/media.amp";
}

gboolean CheckWithStreams(GstRTSPAuth* auth, GstRTSPContext* ctx, const gchar* check) {
    if (!stock_check(auth, ctx, check))
        return FALSE;
    if (std::strcmp(check, GST_RTSP_AUTH_CHECK_MEDIA_FACTORY_ACCESS) != 0 || ctx->uri == nullptr ||
        ctx->uri->abspath == nullptr || !IsMountPath(ctx->uri->abspath))
        return TRUE;
    const auto* self = reinterpret_cast<CameraAuth*>(auth);
    if (ChooseForUrl(*self->state, ctx->uri))
        return TRUE;
    gst_rtsp_message_init_response(ctx->response, GST_RTSP_STS_NOT_FOUND,
                                   gst_rtsp_status_as_text(GST_RTSP_STS_NOT_FOUND), ctx->request);
    gst_rtsp_client_send_message(ctx->client, ctx->session, ctx->response);
    return FALSE;
}

void CameraAuthClassInit(gpointer klass, gpointer) {
    auto* auth_class = static_cast<GstRTSPAuthClass*>(klass);
    stock_check = auth_class->check;
    auth_class->check = &CheckWithStreams;
}

GType CameraAuthType() {
    static const GType type = g_type_register_static_simple(
        GST_TYPE_RTSP_AUTH, "CamsimCameraAuth", sizeof(CameraAuthClass), &CameraAuthClassInit,
        sizeof(CameraAuth), nullptr, static_cast<GTypeFlags>(0));
    return type;
}

// ---------------------------------------------------------------------------------------------
// The journal's view of a client: where it came from and how it reached the camera.

constexpr const char* kClientFrom = "camsim-from";
constexpr const char* kClientVia = "camsim-via";

struct ClientTag {
    std::string from;
    std::string via;
};
// Set on the GStreamer thread around a transfer, whose client-connected signal fires within it.
thread_local const ClientTag* t_transferring = nullptr;

std::string ClientData(GstRTSPClient* client, const char* key) {
    const auto* value = static_cast<const char*>(g_object_get_data(G_OBJECT(client), key));
    return value != nullptr ? value : "";
}

// "Digest" and the user name, "Basic" and the user name, "none", or an unknown scheme's name.
std::pair<std::string, std::string> Credentials(GstRTSPMessage* request) {
    gchar* value = nullptr;
    if (request == nullptr ||
        gst_rtsp_message_get_header(request, GST_RTSP_HDR_AUTHORIZATION, &value, 0) !=
            GST_RTSP_OK ||
        value == nullptr)
        return {"none", ""};
    const std::string_view text = value;
    const auto space = text.find(' ');
    const std::string scheme(text.substr(0, space));
    const std::string_view rest = space == std::string_view::npos ? "" : text.substr(space + 1);
    if (g_ascii_strcasecmp(scheme.c_str(), "basic") == 0) {
        gsize length = 0;
        guchar* decoded = g_base64_decode(std::string(rest).c_str(), &length);
        std::string pair(reinterpret_cast<const char*>(decoded), length);
        g_free(decoded);
        return {"Basic", pair.substr(0, pair.find(':'))};
    }
    if (g_ascii_strcasecmp(scheme.c_str(), "digest") == 0) {
        std::string user;
        const auto at = rest.find("username=\"");
        if (at != std::string_view::npos) {
            const auto start = at + 10;
            user = std::string(rest.substr(start, rest.find('"', start) - start));
        }
        return {"Digest", user};
    }
    return {scheme, ""};
}

} // namespace

// ---------------------------------------------------------------------------------------------

std::optional<StreamChoice> ChooseStream(std::string_view path, std::string_view query,
                                         std::uint32_t enabled_profiles, bool mpeg4_available,
                                         bool h265_available) {
    StreamChoice choice;
    if (path == "/mpqvga") {
        choice.width = 320;
        choice.height = 240;
        return choice;
    }
    if (path == "/mpeg4/media.amp" || path == "/h265/media.amp") {
        if (path == "/h265/media.amp") {
            if (!h265_available)
                return std::nullopt;
            choice.codec = StreamChoice::Codec::H265;
            if (const auto slices = QueryParameter(query, "slices")) {
                if (slices->size() != 1 || (*slices)[0] < '1' || (*slices)[0] > '4')
                    return std::nullopt;
                choice.slices = (*slices)[0] - '0';
            }
        } else if (mpeg4_available) {
            choice.codec = StreamChoice::Codec::Mpeg4;
        }
        choice.pattern = 18;
        if (const auto resolution = QueryParameter(query, "resolution")) {
            const std::string_view text = *resolution;
            const auto x = text.find('x');
            if (x == std::string_view::npos)
                return std::nullopt;
            const auto width = ParseDimension(text.substr(0, x), 1920);
            const auto height = ParseDimension(text.substr(x + 1), 1080);
            if (!width || !height)
                return std::nullopt;
            choice.width = *width;
            choice.height = *height;
        }
        return choice;
    }
    if (path == "/media.amp") {
        const auto name = QueryParameter(query, "streamprofile");
        if (!name)
            return choice; // the camera's default stream
        if (name->size() != 8 || !name->starts_with("profile") || (*name)[7] < '1' ||
            (*name)[7] > '9')
            return std::nullopt;
        const int number = (*name)[7] - '0';
        if ((enabled_profiles & (1u << number)) == 0)
            return std::nullopt;
        const auto& profile = kProfiles[static_cast<std::size_t>(number - 1)];
        choice.width = profile.width;
        choice.height = profile.height;
        choice.pattern = profile.pattern;
        return choice;
    }
    return std::nullopt;
}

std::uint32_t EnabledProfiles(const CgiStore& store) {
    std::uint32_t mask = 0;
    for (int n = 1; n <= 9; ++n) {
        const auto* value = store.Find("Image.I0.Appearance" + std::to_string(n) + ".Enabled");
        if (value != nullptr && *value == "yes")
            mask |= 1u << n;
    }
    return mask;
}

// ---------------------------------------------------------------------------------------------

struct RtspServer::Impl {
    // A connection on its way to the GStreamer thread. Owns the descriptor until it is taken.
    struct Handover {
        Impl* impl = nullptr;
        int fd = -1;
        std::string received;
        std::string ip;
        int port = 0;
        ClientTag tag;
        ~Handover() {
            if (fd >= 0)
                ::close(fd);
        }
    };

    Impl(EventLoop& event_loop, const CameraConfig& camera, Journal& journal_to, Ipv4 bind_address);
    ~Impl();

    // On the event loop's thread.
    void OnAccept();
    void TakeTunnel(TunnelConnection connection);
    void Post(std::unique_ptr<Handover> handover);

    // On the GStreamer thread.
    void Serve();
    bool SetUp();
    static gboolean RunHandover(gpointer data);
    static void DeleteHandover(gpointer data) { delete static_cast<Handover*>(data); }
    static gboolean Shutdown(gpointer data);
    static void OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data);
    static GstRTSPStatusCode OnPrePlay(GstRTSPClient*, GstRTSPContext* ctx, gpointer);
    static void OnSendMessage(GstRTSPClient* client, GstRTSPContext* ctx, GstRTSPMessage* message,
                              gpointer data);

    // Credentials: the event loop's until the GStreamer thread starts, then that thread's alone
    // (a change reaches it as a source of its context).
    void ChangeCredentials(std::string new_user, std::string new_password);
    struct CredentialsChange {
        Impl* impl;
        std::string user;
        std::string password;
    };
    static gboolean ApplyCredentials(gpointer data);
    static void DeleteCredentials(gpointer data) { delete static_cast<CredentialsChange*>(data); }
    void AddCredentials(); // on the GStreamer thread, to camera_auth
    void RemoveCredentials();

    EventLoop& loop;
    Journal& journal;
    std::string user;
    std::string password;
    const HttpAuth auth;
    const std::uint16_t port;
    StreamState state;
    int listener = -1;
    // TLS tunnels being relayed, on the event loop's thread.
    std::map<std::uint64_t, std::unique_ptr<TlsRelay>> relays;
    std::uint64_t next_relay = 1;

    // GStreamer starts with the first connection, so that a camera nobody watches never loads
    // it. Until the thread runs its loop, connections wait in the context as pending sources.
    GMainContext* context = nullptr;
    GMainLoop* main_loop = nullptr;
    std::thread thread;
    GstRTSPServer* server = nullptr;    // on the GStreamer thread only
    GstRTSPAuth* camera_auth = nullptr; // the server's, on the GStreamer thread only
};

RtspServer::Impl::Impl(EventLoop& event_loop, const CameraConfig& camera, Journal& journal_to,
                       Ipv4 bind_address)
    : loop(event_loop), journal(journal_to), user(camera.user), password(camera.password),
      auth(camera.auth), port(camera.rtsp_port) {
    state.enabled_profiles = EnabledProfiles(CgiStore(camera));
    state.frame_counter = camera.frame_counter;
    state.timing.framesPerSecond = camera.frame_rate;
    state.timing.keyFrameInterval =
        camera.key_frame_interval > 0 ? camera.key_frame_interval : camera.frame_rate;

    // The RTSP port is the simulator's own, like the web server's: bound now, so that it is open
    // when the camera announces itself ready, and accepted connections go to GStreamer as the
    // tunnels do.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(bind_address);
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int on = 1;
    if (listener >= 0) {
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
        // Cameras of a burst hold addresses the namespace does not have.
        ::setsockopt(listener, IPPROTO_IP, IP_TRANSPARENT, &on, sizeof on);
    }
    if (listener < 0 ||
        ::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0) {
        std::fprintf(stderr, "camsim: RTSP on %s not served: %s\n", Endpoint(address).c_str(),
                     std::strerror(errno));
        if (listener >= 0)
            ::close(listener);
        listener = -1;
        return;
    }
    loop.Watch(listener, [this] { OnAccept(); });
}

RtspServer::Impl::~Impl() {
    if (listener >= 0) {
        loop.Unwatch(listener);
        ::close(listener);
    }
    relays.clear();
    if (!thread.joinable())
        return;
    GSource* stop = g_idle_source_new();
    g_source_set_callback(stop, &Impl::Shutdown, this, nullptr);
    g_source_attach(stop, context);
    g_source_unref(stop);
    thread.join();
    // Connections that never reached the server close with their sources.
    g_main_loop_unref(main_loop);
    g_main_context_unref(context);
}

void RtspServer::Impl::OnAccept() {
    for (;;) {
        sockaddr_in from{};
        socklen_t length = sizeof from;
        const int fd = ::accept4(listener, reinterpret_cast<sockaddr*>(&from), &length,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR && errno != ECONNABORTED)
                std::fprintf(stderr, "camsim: RTSP accept: %s\n", std::strerror(errno));
            return;
        }
        auto handover = std::make_unique<Handover>();
        handover->fd = fd;
        handover->ip = Endpoint(from);
        handover->ip.resize(handover->ip.rfind(':'));
        handover->port = ntohs(from.sin_port);
        handover->tag = {Endpoint(from), "rtsp"};
        Post(std::move(handover));
    }
}

void RtspServer::Impl::Post(std::unique_ptr<Handover> handover) {
    if (!thread.joinable()) {
        context = g_main_context_new();
        main_loop = g_main_loop_new(context, FALSE);
        thread = std::thread([this] { Serve(); });
    }
    handover->impl = this;
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, &Impl::RunHandover, handover.release(), &Impl::DeleteHandover);
    g_source_attach(source, context);
    g_source_unref(source);
}

void RtspServer::Impl::Serve() {
    g_main_context_push_thread_default(context);
    if (SetUp()) {
        GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(server);
        GSource* expiry = gst_rtsp_session_pool_create_watch(pool);
        g_source_attach(expiry, context);
        g_source_unref(expiry);
        g_object_unref(pool);
    }
    g_main_loop_run(main_loop);
    if (server != nullptr) {
        g_object_unref(server);
        server = nullptr;
        camera_auth = nullptr;
        // Waits for the threads GStreamer started for clients and streams.
        gst_rtsp_thread_pool_cleanup();
    }
    g_main_context_pop_thread_default(context);
}

bool RtspServer::Impl::SetUp() {
    GError* error = nullptr;
    if (!gst_init_check(nullptr, nullptr, &error)) {
        std::fprintf(stderr, "camsim: RTSP not served: GStreamer: %s\n",
                     error != nullptr ? error->message : "unknown error");
        g_clear_error(&error);
        return false;
    }
    state.mpeg4 = HasElement("avenc_mpeg4") && HasElement("rtpmp4vpay");
    for (const char* element : {"videotestsrc", "x264enc", "rtph264pay"})
        if (!HasElement(element))
            std::fprintf(stderr, "camsim: RTSP: GStreamer element %s is missing: streams fail\n",
                         element);
    state.h265 = HasElement("x265enc") && HasElement("rtph265pay");
    std::fprintf(stderr, "camsim: RTSP streams ready; /mpeg4 sends %s\n",
                 state.mpeg4 ? "MPEG-4 Visual" : "H.264 (no MPEG-4 encoder installed)");
    if (!state.h265)
        std::fprintf(stderr, "camsim: RTSP: no H.265 encoder installed: /h265 answers 404\n");

    server = gst_rtsp_server_new();
    GstRTSPMountPoints* mounts = gst_rtsp_server_get_mount_points(server);
    for (const char* path : {"/mpqvga", "/mpeg4/media.amp", "/h265/media.amp", "/media.amp"}) {
        auto* factory = static_cast<StreamFactory*>(g_object_new(StreamFactoryType(), nullptr));
        factory->state = &state;
        gst_rtsp_media_factory_add_role(
            &factory->parent, kRole.data(), GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN,
            TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE, nullptr);
        gst_rtsp_mount_points_add_factory(mounts, path, &factory->parent);
    }
    g_object_unref(mounts);

    auto* own_auth = static_cast<CameraAuth*>(g_object_new(CameraAuthType(), nullptr));
    own_auth->state = &state;
    camera_auth = &own_auth->parent;
    AddCredentials();
    const bool digest = auth != HttpAuth::Basic;
    const bool basic = auth != HttpAuth::Digest;
    gst_rtsp_auth_set_supported_methods(
        camera_auth, static_cast<GstRTSPAuthMethod>((digest ? GST_RTSP_AUTH_DIGEST : 0) |
                                                    (basic ? GST_RTSP_AUTH_BASIC : 0)));
    gst_rtsp_auth_set_realm(camera_auth, std::string(kHttpRealm).c_str());
    // The server holds the reference from here on, as long as camera_auth is used.
    gst_rtsp_server_set_auth(server, camera_auth);
    g_object_unref(own_auth);

    g_signal_connect_data(server, "client-connected",
                          reinterpret_cast<GCallback>(&Impl::OnClientConnected), this, nullptr,
                          static_cast<GConnectFlags>(0));
    return true;
}

void RtspServer::Impl::AddCredentials() {
    GstRTSPToken* token =
        gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, kRole.data(), nullptr);
    if (auth != HttpAuth::Basic)
        gst_rtsp_auth_add_digest(camera_auth, user.c_str(), password.c_str(), token);
    if (auth != HttpAuth::Digest) {
        gchar* credentials = gst_rtsp_auth_make_basic(user.c_str(), password.c_str());
        gst_rtsp_auth_add_basic(camera_auth, credentials, token);
        g_free(credentials);
    }
    gst_rtsp_token_unref(token);
}

void RtspServer::Impl::RemoveCredentials() {
    if (auth != HttpAuth::Basic)
        gst_rtsp_auth_remove_digest(camera_auth, user.c_str());
    if (auth != HttpAuth::Digest) {
        gchar* credentials = gst_rtsp_auth_make_basic(user.c_str(), password.c_str());
        gst_rtsp_auth_remove_basic(camera_auth, credentials);
        g_free(credentials);
    }
}

void RtspServer::Impl::ChangeCredentials(std::string new_user, std::string new_password) {
    if (!thread.joinable()) {
        // GStreamer has not started: it will start with these.
        user = std::move(new_user);
        password = std::move(new_password);
        return;
    }
    auto* change = new CredentialsChange{this, std::move(new_user), std::move(new_password)};
    GSource* source = g_idle_source_new();
    g_source_set_callback(source, &Impl::ApplyCredentials, change, &Impl::DeleteCredentials);
    g_source_attach(source, context);
    g_source_unref(source);
}

gboolean RtspServer::Impl::ApplyCredentials(gpointer data) {
    auto* change = static_cast<CredentialsChange*>(data);
    Impl* impl = change->impl;
    if (impl->camera_auth != nullptr)
        impl->RemoveCredentials();
    impl->user = change->user;
    impl->password = change->password;
    if (impl->camera_auth != nullptr)
        impl->AddCredentials();
    return G_SOURCE_REMOVE;
}

gboolean RtspServer::Impl::Shutdown(gpointer data) {
    auto* impl = static_cast<Impl*>(data);
    if (impl->server != nullptr) {
        GList* kept = gst_rtsp_server_client_filter(
            impl->server,
            [](GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; },
            nullptr);
        g_list_free_full(kept, g_object_unref);
        GstRTSPSessionPool* pool = gst_rtsp_server_get_session_pool(impl->server);
        GList* sessions = gst_rtsp_session_pool_filter(
            pool,
            [](GstRTSPSessionPool*, GstRTSPSession*, gpointer) { return GST_RTSP_FILTER_REMOVE; },
            nullptr);
        g_list_free_full(sessions, g_object_unref);
        g_object_unref(pool);
    }
    g_main_loop_quit(impl->main_loop);
    return G_SOURCE_REMOVE;
}

gboolean RtspServer::Impl::RunHandover(gpointer data) {
    auto* handover = static_cast<Handover*>(data);
    if (handover->impl->server == nullptr)
        return G_SOURCE_REMOVE;
    GError* error = nullptr;
    GSocket* socket = g_socket_new_from_fd(handover->fd, &error);
    if (socket == nullptr) {
        std::fprintf(stderr, "camsim: RTSP connection: %s\n", error->message);
        g_error_free(error);
        return G_SOURCE_REMOVE;
    }
    handover->fd = -1; // the socket owns it now
    t_transferring = &handover->tag;
    if (!gst_rtsp_server_transfer_connection(handover->impl->server, socket, handover->ip.c_str(),
                                             handover->port, handover->received.c_str()))
        std::fprintf(stderr, "camsim: RTSP connection from %s not taken\n",
                     handover->tag.from.c_str());
    t_transferring = nullptr;
    return G_SOURCE_REMOVE;
}

void RtspServer::Impl::OnClientConnected(GstRTSPServer*, GstRTSPClient* client, gpointer data) {
    // Every connection reaches the server through RunHandover, which names its origin.
    const ClientTag tag = t_transferring != nullptr ? *t_transferring : ClientTag{};
    g_object_set_data_full(G_OBJECT(client), kClientFrom, g_strdup(tag.from.c_str()), g_free);
    g_object_set_data_full(G_OBJECT(client), kClientVia, g_strdup(tag.via.c_str()), g_free);
    g_signal_connect_data(client, "send-message", reinterpret_cast<GCallback>(&Impl::OnSendMessage),
                          data, nullptr, static_cast<GConnectFlags>(0));
    g_signal_connect_data(client, "pre-play-request", reinterpret_cast<GCallback>(&Impl::OnPrePlay),
                          nullptr, nullptr, static_cast<GConnectFlags>(0));
}

// A live camera has no time line to seek in: a PLAY's range is ignored rather than turned into
// a seek, which would restart the test pattern's timestamps and make the MPEG-4 encoder refuse
// every later frame as out of order.
GstRTSPStatusCode RtspServer::Impl::OnPrePlay(GstRTSPClient*, GstRTSPContext* ctx, gpointer) {
    if (ctx->request != nullptr)
        gst_rtsp_message_remove_header(ctx->request, GST_RTSP_HDR_RANGE, -1);
    return GST_RTSP_STS_OK;
}

// Every answer the camera gives is journalled with the request it answers: kind "rtsp", from,
// via ("rtsp", "http" or "https": how the connection reached the camera), method, path (with the
// query), scheme and user of the credentials sent, authorized (not answered 401), status.
void RtspServer::Impl::OnSendMessage(GstRTSPClient* client, GstRTSPContext* ctx,
                                     GstRTSPMessage* message, gpointer data) {
    if (gst_rtsp_message_get_type(message) != GST_RTSP_MESSAGE_RESPONSE || ctx == nullptr ||
        ctx->request == nullptr ||
        gst_rtsp_message_get_type(ctx->request) != GST_RTSP_MESSAGE_REQUEST)
        return;
    GstRTSPMethod method = GST_RTSP_INVALID;
    const gchar* uri = nullptr;
    GstRTSPStatusCode code = GST_RTSP_STS_INVALID;
    if (gst_rtsp_message_parse_request(ctx->request, &method, &uri, nullptr) != GST_RTSP_OK ||
        gst_rtsp_message_parse_response(message, &code, nullptr, nullptr) != GST_RTSP_OK)
        return;
    // The path and query of "rtsp://host:port/path?query".
    std::string_view path = uri != nullptr ? uri : "";
    if (const auto scheme = path.find("://"); scheme != std::string_view::npos) {
        const auto slash = path.find('/', scheme + 3);
        path = slash == std::string_view::npos ? "/" : path.substr(slash);
    }
    const auto [scheme, user] = Credentials(ctx->request);
    JsonObject entry;
    entry.Add("kind", "rtsp")
        .AddInt("time_ms", NowMs())
        .Add("from", ClientData(client, kClientFrom))
        .Add("via", ClientData(client, kClientVia))
        .Add("method", gst_rtsp_method_as_text(method))
        .Add("path", path)
        .Add("scheme", scheme)
        .Add("user", user)
        .AddBool("authorized", code != GST_RTSP_STS_UNAUTHORIZED)
        .AddInt("status", static_cast<int>(code));
    static_cast<Impl*>(data)->journal.Write(entry);
}

void RtspServer::Impl::TakeTunnel(TunnelConnection connection) {
    auto handover = std::make_unique<Handover>();
    const auto colon = connection.from.rfind(':');
    handover->ip = connection.from.substr(0, colon);
    if (colon != std::string::npos)
        std::from_chars(connection.from.data() + colon + 1,
                        connection.from.data() + connection.from.size(), handover->port);
    handover->tag = {connection.from, connection.tls ? "https" : "http"};
    {
        JsonObject entry;
        const auto line_end = connection.received.find("\r\n");
        const std::string_view line = std::string_view(connection.received).substr(0, line_end);
        const auto sp1 = line.find(' ');
        const auto sp2 = line.find(' ', sp1 == std::string_view::npos ? line.size() : sp1 + 1);
        entry.Add("kind", "tunnel")
            .AddInt("time_ms", NowMs())
            .Add("from", connection.from)
            .Add("to", connection.to)
            .AddInt("camera", static_cast<std::int64_t>(connection.camera))
            .Add("via", handover->tag.via)
            .Add("method", line.substr(0, sp1))
            .Add("path", sp1 == std::string_view::npos ? "" : line.substr(sp1 + 1, sp2 - sp1 - 1));
        journal.Write(entry);
    }

    if (!connection.tls) {
        handover->fd = connection.fd;
        handover->received = std::move(connection.received);
        Post(std::move(handover));
        return;
    }

    // A tunnel over TLS: the simulator keeps the TLS side and relays plain text to the RTSP
    // server over a loopback connection made for this tunnel alone.
    int pair[2] = {-1, -1};
    if (const int error = LoopbackPair(pair); error != 0) {
        std::fprintf(stderr, "camsim: HTTPS tunnel relay: %s\n", std::strerror(error));
        connection.tls.reset();
        ::close(connection.fd);
        return;
    }
    const std::uint64_t id = next_relay++;
    relays.emplace(id, std::make_unique<TlsRelay>(loop, connection.fd, std::move(connection.tls),
                                                  pair[0], std::move(connection.received),
                                                  [this, id] { relays.erase(id); }));
    handover->fd = pair[1];
    Post(std::move(handover));
}

// ---------------------------------------------------------------------------------------------

RtspServer::RtspServer(EventLoop& loop, const std::vector<CameraConfig>& cameras, Journal& journal,
                       Ipv4 bind_address) {
    if (cameras.empty() || cameras.front().rtsp_port == 0)
        return;
    impl_ = std::make_unique<Impl>(loop, cameras.front(), journal, bind_address);
}

RtspServer::~RtspServer() = default;

std::vector<std::string> RtspServer::Describe() const {
    if (!impl_ || impl_->listener < 0)
        return {};
    return {"rtsp " + std::to_string(impl_->port)};
}

bool RtspServer::Active() const {
    return impl_ != nullptr;
}

void RtspServer::TakeTunnel(TunnelConnection connection) {
    if (!impl_) {
        connection.tls.reset();
        ::close(connection.fd);
        return;
    }
    impl_->TakeTunnel(std::move(connection));
}

void RtspServer::CredentialsChanged(std::size_t camera, const CameraConfig& config) {
    if (impl_ && camera == 0)
        impl_->ChangeCredentials(config.user, config.password);
}

void RtspServer::ParametersChanged(std::size_t camera, const CgiStore& store) {
    if (impl_ && camera == 0)
        impl_->state.enabled_profiles = EnabledProfiles(store);
}

} // namespace seekmark::camsim

// Sanitizer builds. GLib keeps the first table of the names it interns from its own start-up,
// before main(), and drops it on purpose once GStreamer has interned more names than it holds;
// libsrt, which the libav plugin brings in, keeps an object of its start-up the same way. Memory
// that a library's start-up allocated is therefore not reported as leaked. Telling such memory
// apart takes full stacks: the libraries are built without frame pointers. The H.265 encoder
// (libx265 3.5) leaves some of what its open allocated (its frame encoders' sample adaptive
// offset buffers among them) behind when it closes: its own leaks, a few per stream.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:_dl_init\nleak:libx265.so\n";
}
extern "C" const char* __asan_default_options() {
    return "fast_unwind_on_malloc=0";
}
