// The command line of the Wi-Fi batch: `--wifi-apply PLAN` with its options, what it refuses, and
// its part of --help.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/command_line.h"

namespace seekmark {
namespace {

using Action = CommandLine::Action;

// Options are given both as "--name value" and as "--name=value". A password file of "-" means
// standard input.
TEST(CliWifiArguments, WifiApplyTakesItsOptions) {
    const std::vector<std::string> arguments = {
        "--wifi-apply", "plan.csv", "--dry-run",       "--csv", "--timeout=3",
        "--user",       "root",     "--password-file", "-",     "--key-file=keys.csv"};
    const ParsedCommandLine parsed = ParseCommandLine(arguments);
    ASSERT_EQ(parsed.error, "");
    EXPECT_EQ(parsed.command.action, Action::kWifiApply);
    EXPECT_EQ(parsed.command.format, ListFormat::kCsv);
    EXPECT_EQ(parsed.command.timeoutSeconds, 3);
    EXPECT_EQ(parsed.command.batch.planPath, "plan.csv");
    EXPECT_TRUE(parsed.command.batch.dryRun);
    EXPECT_EQ(parsed.command.batch.userName, "root");
    EXPECT_EQ(parsed.command.batch.passwordFile, "-");
    EXPECT_EQ(parsed.command.batch.keyFile, "keys.csv");

    // The plan can also be given after "=". Options that are left out take defaults: no key file,
    // the user name "admin", and no dry run.
    const ParsedCommandLine plain = ParseCommandLine(std::vector<std::string>{"--wifi-apply=p"});
    ASSERT_EQ(plain.error, "");
    EXPECT_EQ(plain.command.batch.keyFile, "") << "no key file";
    EXPECT_EQ(plain.command.batch.userName, "admin");
    EXPECT_FALSE(plain.command.batch.dryRun);
}

// Each refusal has its own exact text. A name with nothing after "=" is refused. An option of
// another command is refused with the name of the command it belongs to. Standard input can feed
// only one of the plan, the password file and the key file, whichever two ask for it.
TEST(CliWifiArguments, RefusedArgumentsSayWhy) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } rows[] = {
        {{"--wifi-apply", "p.csv", "--apply", "a.csv"},
         "--list, --apply, --set and --wifi-apply exclude each other"},
        {{"--wifi-apply="}, "--wifi-apply needs a plan file (- for standard input)"},
        {{"--wifi-apply", "p.csv", "--key-file="},
         "--key-file needs a file name (- for standard "
         "input)"},
        {{"--apply", "a.csv", "--key-file", "k"}, "--key-file is an option of --wifi-apply"},
        {{"--wifi-apply", "p.csv", "--new-password-file", "n"},
         "--new-password-file is an option of --apply or --set"},
        {{"--wifi-apply", "p.csv", "--dhcp"}, "--dhcp is an option of --set"},
        {{"--wifi-apply", "-", "--key-file", "-"},
         "only one of the plan, --password-file and --key-file can be read from standard input"},
        {{"--wifi-apply", "p.csv", "--password-file", "-", "--key-file", "-"},
         "only one of the plan, --password-file and --key-file can be read from standard input"},
        // A key is never taken from the command line.
        {{"--wifi-apply", "p.csv", "--key", "secret"}, "unknown argument '--key'"},
    };
    // Every row is parsed on its own, so one row's options never carry over to the next.
    for (const auto& row : rows) {
        const ParsedCommandLine parsed = ParseCommandLine(row.arguments);
        EXPECT_EQ(parsed.error, row.error);
    }
}

// The program name passed to UsageText appears at the start of the usage line. Each listed part
// must appear somewhere in the help text.
TEST(CliWifiArguments, HelpDescribesIt) {
    const std::string usage = UsageText("Seekmark");
    for (const char* part : {"Seekmark --wifi-apply PLAN [--dry-run] [--key-file FILE] [OPTIONS]",
                             "mac,ssid,security,key,mode,ip,mask,gateway,interface_mode",
                             "bssid,wep_index,wpa_method,cipher", "--key-file FILE", "mac,key",
                             "waits 35 s", "--set and --wifi-apply: 0 when every camera was done"})
        EXPECT_NE(usage.find(part), std::string::npos) << part;
}

} // namespace
} // namespace seekmark
