#pragma once
// Text that goes into a message or a report: what a camera sent (Latin-1 bytes) or a person typed,
// shown so that nothing in it can act on the terminal or the widget that shows it, and the names
// of the characters a channel cannot carry.

#include <string>
#include <string_view>

namespace seekmark {

// A C0 control byte or DEL.
bool IsControlByte(char ch);
bool HasControlByte(std::string_view text);

// Latin-1 bytes as UTF-8, each byte its own character.
void AppendLatin1AsUtf8(std::string& out, unsigned char c);
std::string Latin1ToUtf8(std::string_view latin1);

// Latin-1 camera text as UTF-8 with every control character (C0, DEL and C1) shown as '?'.
std::string InertCameraText(std::string_view latin1);

// Every byte outside printable ASCII (0x20..0x7E) shown as '?': a camera's answer quoted in a
// message.
std::string PrintableAscii(std::string_view text);

// Every control byte (C0 and DEL) shown as '?', the rest kept: what a person typed, echoed.
std::string InertControls(std::string_view text);

// Names the characters of `value` that are among `characters`, in that order, each once and
// separated by ", ": "'&'", or "blank" for a space; then "control character" when `value` holds
// a control byte. Empty when it holds none of them.
std::string NameCharacters(std::string_view value, std::string_view characters);

} // namespace seekmark
