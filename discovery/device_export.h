#pragma once
// The camera list as text for people and other programs: one line per camera for a terminal or
// the clipboard, CSV for spreadsheets, JSON for scripts. The command line and the window's
// export both write these.
//
// Every text in a record came from a camera and is untrusted: single-byte code-page text read as
// Latin-1, possibly holding control bytes, quotes or separators. The output is always UTF-8; the
// line form and CSV make control characters inert (a terminal or spreadsheet could act on them),
// JSON escapes them so the exact text survives.

#include <span>
#include <string>
#include <string_view>

#include "discovery/device_table.h"

namespace seekmark {

// One camera for export: its discovery record and its companion record.
struct ExportedCamera {
    const DeviceRecord* device = nullptr;
    const CredentialRecord* credentials = nullptr;
};

// Latin-1 bytes as UTF-8.
std::string Latin1ToUtf8(std::string_view latin1);

// Latin-1 camera text as UTF-8 with every control character (C0, DEL and C1) replaced by '?'.
std::string InertCameraText(std::string_view latin1);

// The device list's columns, tab-separated: title, IP address, HTTP port, MAC. No line break.
std::string FormatDeviceLine(const DeviceRecord& device);

// The CSV columns and JSON keys, in order.
std::span<const std::string_view> ExportFieldNames();

// The header line and one line per camera, each ending in CRLF as RFC 4180 has it. A field
// holding a comma, a quote or a space at either end is quoted, with its quotes doubled; text
// starting with = + - @ gets a leading ' so that a spreadsheet takes it as text, not a formula.
std::string FormatCsv(std::span<const ExportedCamera> cameras);

// One CSV field of UTF-8 text: quoted when it holds a comma, quote or line break or starts or
// ends with a blank; text a spreadsheet would take as a formula gets a leading '.
std::string CsvTextField(std::string text);

// A JSON array of one object per camera, keys as ExportFieldNames, one object per line.
std::string FormatJson(std::span<const ExportedCamera> cameras);

// A JSON string literal (with its quotes) for Latin-1 text: quote, backslash and every control
// character escaped, everything else as UTF-8.
std::string JsonString(std::string_view latin1);

} // namespace seekmark
