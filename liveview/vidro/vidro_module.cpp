// The viewer module. This build keeps the player's properties and reports the outcome of Play;
// the stream engine (RTSP client, tunnelling, decoding) is not part of it yet, so Play reports
// an error for every address.

#include <mutex>
#include <string>

#include "liveview/vidro_api.h"

struct VidroPlayer {
    VidroCallbacks callbacks{};
    std::mutex mutex;
    int32_t httpPort = 80;
    int32_t httpsPort = 0;
    std::string mediaUrl;
    std::string username;
    std::string password;
    std::string rtspStream = "HTTP";
};

namespace {

void ReportError(VidroPlayer* p, const char* message) {
    if (p->callbacks.error)
        p->callbacks.error(p->callbacks.context, message);
}

VidroPlayer* Create(const VidroCallbacks* callbacks) {
    auto* p = new VidroPlayer;
    if (callbacks)
        p->callbacks = *callbacks;
    return p;
}

void Destroy(VidroPlayer* p) {
    delete p;
}

void SetInt(VidroPlayer* p, int id, int32_t value) {
    std::lock_guard lock(p->mutex);
    if (id == VIDRO_HTTP_PORT)
        p->httpPort = value;
    else if (id == VIDRO_HTTPS_PORT)
        p->httpsPort = value;
}

void SetText(VidroPlayer* p, int id, const char* utf8) {
    std::lock_guard lock(p->mutex);
    const std::string text = utf8 ? utf8 : "";
    switch (id) {
    case VIDRO_MEDIA_URL:
        p->mediaUrl = text;
        break;
    case VIDRO_MEDIA_USERNAME:
        p->username = text;
        break;
    case VIDRO_MEDIA_PASSWORD:
        p->password = text;
        break;
    case VIDRO_RTSP_STREAM:
        p->rtspStream = text;
        break;
    default:
        break;
    }
}

void Play(VidroPlayer* p) {
    std::string url;
    {
        std::lock_guard lock(p->mutex);
        url = p->mediaUrl;
    }
    if (url.empty()) {
        ReportError(p, "No media address");
        return;
    }
    ReportError(p, "Live view is not available in this build");
}

void Stop(VidroPlayer*) {}

const VidroApi kApi = {VIDRO_API_VERSION, Create, Destroy, SetInt, SetText, Play, Stop};

} // namespace

extern "C" __attribute__((visibility("default"))) const VidroApi* VidroGetApi(void) {
    return &kApi;
}
