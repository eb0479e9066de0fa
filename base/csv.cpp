/*
 * CsvReader::Next takes one record from the text at pos_, splitting on commas and stopping at LF,
 * CR LF or the end. line_ counts every line feed, including those inside quoted fields, so each
 * record and error carries its line. CsvTextField does the reverse for one field.
 */
#include "base/csv.h"

namespace seekmark {

std::optional<TextReadError> CsvReader::Next(CsvRecord& record) {
    record = CsvRecord{};
    record.line = line_;
    std::string field;
    bool quotedField = false;
    while (true) {
        if (pos_ >= text_.size()) {
            record.fields.push_back(std::move(field));
            break;
        }
        const char c = text_[pos_];
        // A quote opens a quoted field only where the field begins; inside it, "" stands for one
        // quote.
        if (c == '"' && field.empty() && !quotedField) {
            const int startLine = line_;
            ++pos_;
            while (true) {
                if (pos_ >= text_.size())
                    return TextReadError{startLine, "a quoted field is not closed"};
                const char q = text_[pos_++];
                if (q == '"') {
                    if (pos_ < text_.size() && text_[pos_] == '"') {
                        field += '"';
                        ++pos_;
                        continue;
                    }
                    break;
                }
                if (q == '\n')
                    ++line_;
                field += q;
            }
            quotedField = true;
            // After the closing quote only a comma, LF, CR LF or the end may follow, so "ab"c is
            // rejected here.
            if (pos_ < text_.size() && text_[pos_] != ',' && text_[pos_] != '\n' &&
                !(text_[pos_] == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n'))
                return TextReadError{line_, "text after a quoted field's closing quote"};
            continue;
        }
        if (c == ',') {
            record.fields.push_back(std::move(field));
            field.clear();
            quotedField = false;
            ++pos_;
            continue;
        }
        // A CR counts as a line end only before LF; a lone CR falls through to the error below.
        if (c == '\n' || (c == '\r' && pos_ + 1 < text_.size() && text_[pos_ + 1] == '\n')) {
            pos_ += c == '\n' ? 1 : 2;
            ++line_;
            record.fields.push_back(std::move(field));
            break;
        }
        if (c == '"')
            return TextReadError{line_, "a quote inside an unquoted field"};
        if (c == '\r')
            return TextReadError{line_, "a carriage return not followed by a line feed"};
        field += c;
        ++pos_;
    }
    // One empty unquoted field makes a blank line; a line holding just "" is an empty field, not
    // blank.
    record.blank = record.fields.size() == 1 && record.fields[0].empty() && !quotedField;
    return std::nullopt;
}

std::string CsvTextField(std::string text) {
    // A leading =, +, - or @ gets a ' in front, so =SUM(A1) becomes '=SUM(A1) and -5 becomes '-5.
    if (!text.empty() && (text[0] == '=' || text[0] == '+' || text[0] == '-' || text[0] == '@'))
        text.insert(0, 1, '\'');
    // The check runs after the prefix, so a quote added for a comma wraps the ' too.
    const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                       (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote)
        return text;
    std::string quoted = "\"";
    for (char ch : text) {
        if (ch == '"')
            quoted += '"';
        quoted += ch;
    }
    quoted += '"';
    return quoted;
}

} // namespace seekmark
