#pragma once
// The Windows side's own helpers: Winsock started once for the process, and the conversions the
// Windows files share. Only the *_win.cpp files include this header.

#include <cstdint>
#include <string>

namespace seekmark::winnet {

// Starts Winsock 2.2 once for the process (it stays started until the process ends). False when
// it could not be started; then no socket can be made.
bool StartWinsock();

// An IPv4 address (network byte order) as dotted text.
std::string DottedText(std::uint32_t address);

// A text from Windows' UTF-16 as UTF-8, and back.
std::string Utf8FromWide(const wchar_t* text);
std::wstring WideFromUtf8(const std::string& text);

// The errno value for a Win32 or Winsock error code (EIO for one without a close equivalent).
int ErrnoFromWindowsError(unsigned long error);

} // namespace seekmark::winnet
