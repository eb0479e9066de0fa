#pragma once
// CSV as RFC 4180 has it: reading records one at a time, with each one's line number for the
// messages, and writing a field of text.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text_read_error.h"

namespace seekmark {

struct CsvRecord {
    int line = 0; // where the record starts
    std::vector<std::string> fields;
    bool blank = false; // an empty line
};

// Fields may be quoted ("" for a quote, line breaks inside); records end in LF or CR LF.
class CsvReader {
public:
    explicit CsvReader(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }

    // The next record, or an error naming its line: a quoted field not closed, text after a
    // closing quote, a quote inside an unquoted field, a lone carriage return.
    std::optional<TextReadError> Next(CsvRecord& record);

private:
    std::string_view text_;
    std::size_t pos_ = 0;
    int line_ = 1;
};

// One CSV field of UTF-8 text: quoted when it holds a comma, quote or line break or starts or
// ends with a blank; text a spreadsheet would take as a formula (= + - @ first) gets a leading '.
std::string CsvTextField(std::string text);

} // namespace seekmark
