// The man page's list of options, held to the command line's table of them.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/command_options.h"

namespace seekmark {
namespace {

// The man page's OPTIONS section names every option of the table, each entry with the value the
// table gives it, and no option the table lacks.
TEST(CliCommandLine, TheManPageListsTheOptionsOfTheTable) {
    std::ifstream file(SEEKMARK_MAN_PAGE);
    ASSERT_TRUE(file) << SEEKMARK_MAN_PAGE;
    std::stringstream text;
    text << file.rdbuf();
    const std::string page = text.str();
    const auto start = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(start, std::string::npos);
    const std::string options = page.substr(start, page.find("\n.SH ", start + 1) - start);

    // An entry is the line after .TP: ".B \-\-csv", ".BI \-\-timeout " SECONDS"",
    // ".BR \-h ", " \-\-help".
    std::map<std::string, std::string> entries; // option → its value
    const std::regex entry(R"(\n\.TP\n\.B[IR]? ([^\n]*))");
    const std::regex name(R"((\\-)+[a-z\\-]+)");
    for (std::sregex_iterator it(options.begin(), options.end(), entry), end; it != end; ++it) {
        const std::string line = (*it)[1];
        const std::smatch value = [&] {
            std::smatch m;
            std::regex_search(line, m, std::regex(R"x(" ([A-Z]+)")x"));
            return m;
        }();
        for (std::sregex_iterator n(line.begin(), line.end(), name), none; n != none; ++n) {
            std::string option = std::regex_replace(n->str(), std::regex(R"(\\-)"), "-");
            entries[option] = value.empty() ? std::string() : value[1].str();
        }
    }
    std::set<std::string> inTable;
    for (const CommandOption& option : CommandOptions()) {
        inTable.insert(std::string(option.name));
        std::string escaped;
        for (const char c : option.name)
            escaped += c == '-' ? std::string("\\-") : std::string(1, c);
        // Every option is named in the section, an entry of its own or in its command's.
        EXPECT_NE(options.find(escaped), std::string::npos) << option.name;
        if (const auto at = entries.find(std::string(option.name)); at != entries.end()) {
            EXPECT_EQ(at->second, option.value) << option.name;
        }
    }
    for (const auto& [option, value] : entries)
        EXPECT_TRUE(inTable.count(option)) << option << " is in the man page, not in the table";
    EXPECT_GE(entries.size(), 15u) << "the entries were read";
}

} // namespace
} // namespace seekmark
