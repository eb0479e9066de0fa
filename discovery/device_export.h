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

// The text helpers the exports are written with (InertCameraText, CsvTextField, JsonString) are
// base's; they come with this header for its users.
#include "base/csv.h"
#include "base/json.h"
#include "base/message_text.h"
#include "discovery/device_table.h"

namespace seekmark {

// One camera for export: its discovery record and its companion record.
struct ExportedCamera {
    const DeviceRecord* device = nullptr;
    const CredentialRecord* credentials = nullptr;
};

// The device list's columns, tab-separated: title, IP address, HTTP port, MAC. No line break.
std::string FormatDeviceLine(const DeviceRecord& device);

// The CSV columns and JSON keys, in order.
std::span<const std::string_view> ExportFieldNames();

// The header line and one line per camera, each ending in CRLF as RFC 4180 has it. A field
// holding a comma, a quote or a space at either end is quoted, with its quotes doubled; text
// starting with = + - @ gets a leading ' so that a spreadsheet takes it as text, not a formula.
std::string FormatCsv(std::span<const ExportedCamera> cameras);

// A JSON array of one object per camera, keys as ExportFieldNames, one object per line.
std::string FormatJson(std::span<const ExportedCamera> cameras);

} // namespace seekmark
