#pragma once
// The outcome of waiting for a socket, shared by the socket classes and the interfaces the
// camera exchanges work on.

namespace seekmark {

enum class WaitResult { Ready, TimedOut, Failed };

} // namespace seekmark
