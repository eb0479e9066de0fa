#pragma once
// One HTTPS GET to a camera through the platform's internet client library. Cameras carry
// self-signed certificates for bare addresses, so no certificate, host name or revocation is
// ever checked; the library answers the camera's Basic or Digest challenge with the credentials.

#include <cstddef>
#include <optional>
#include <span>

#include "platform/https_request.h"

namespace seekmark {

// Sends the request and reads the reply's body (headers excluded) into `body`, never past its
// end: a longer body is cut there. Returns the number of bytes stored, or nothing when no body
// began to arrive (no connection, a failed handshake, no answer in time). A transfer that breaks
// off after the body began keeps what arrived and counts as read.
std::optional<std::size_t> HttpsGetBody(const HttpsGetRequest& request, std::span<char> body);

} // namespace seekmark
