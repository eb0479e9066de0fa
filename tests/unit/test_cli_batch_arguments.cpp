// The command line of batch set-up: `--apply PLAN` and `--set MAC ...` with their options, what
// each refuses, and a password file's text as the password.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/ipv4.h"
#include "cli/command_line.h"

namespace seekmark {
namespace {

using namespace std::string_literals;
using Action = CommandLine::Action;

// Helper for the well-formed literals below. It calls value() on the parse result and wraps the
// address in an optional, so it compares directly with optional fields such as dns2.
std::optional<Ipv4> Ip(const char* dotted) {
    return ParseIpv4(dotted).value();
}

// Options may follow the command in any order. Each value may be a separate argument or joined
// with =, as --timeout=3 and --new-password-file=new.txt show.
TEST(CliBatchArguments, ApplyAndSetTakeTheirOptions) {
    const std::vector<std::string> apply = {
        "--apply",     "plan.csv",        "--dry-run", "--json",
        "--timeout=3", "--interface",     "eth1",      "--user",
        "root",        "--password-file", "-",         "--new-password-file=new.txt"};
    const ParsedCommandLine a = ParseCommandLine(apply);
    ASSERT_EQ(a.error, "");
    EXPECT_EQ(a.command.action, Action::kApply);
    EXPECT_EQ(a.command.format, ListFormat::kJson);
    EXPECT_EQ(a.command.timeoutSeconds, 3);
    EXPECT_EQ(a.command.interfaceName, "eth1");
    EXPECT_EQ(a.command.batch.planPath, "plan.csv");
    EXPECT_TRUE(a.command.batch.dryRun);
    EXPECT_EQ(a.command.batch.userName, "root");
    // The '-' is stored as given; the refusals below treat it as standard input.
    EXPECT_EQ(a.command.batch.passwordFile, "-");
    EXPECT_EQ(a.command.batch.newPasswordFile, "new.txt");
    // Only --set fills setEntry; --apply leaves it empty.
    EXPECT_FALSE(a.command.batch.setEntry);

    // Without --dns1 the entry's dns1 stays nullopt, which this test reads as keeping the camera's
    // value, while --dns2 is set.
    const std::vector<std::string> fixed = {
        "--set",         "02-53-4d-00-00-01",  "--ip",   "10.1.2.100", "--mask",
        "255.255.255.0", "--gateway=10.1.2.1", "--dns2", "8.8.8.8"};
    const ParsedCommandLine f = ParseCommandLine(fixed);
    ASSERT_EQ(f.error, "");
    EXPECT_EQ(f.command.action, Action::kSet);
    // Without --user the user name defaults to admin.
    EXPECT_EQ(f.command.batch.userName, "admin");
    EXPECT_EQ(f.command.batch.passwordFile, ""); // a prompt
    ASSERT_TRUE(f.command.batch.setEntry);
    const PlanEntry& e = *f.command.batch.setEntry;
    // The MAC is accepted here in lower case with hyphens and below in upper case with colons, and
    // it is stored as six bytes.
    EXPECT_EQ(e.mac, (MacBytes{0x02, 0x53, 0x4D, 0x00, 0x00, 0x01}));
    EXPECT_TRUE(e.staticIp);
    EXPECT_EQ(e.ip, Ip("10.1.2.100"));
    EXPECT_EQ(e.mask, Ip("255.255.255.0"));
    EXPECT_EQ(e.gateway, Ip("10.1.2.1"));
    EXPECT_EQ(e.dns1, std::nullopt); // keep
    EXPECT_EQ(e.dns2, Ip("8.8.8.8"));

    const std::vector<std::string> dhcp = {"--set", "02:53:4D:00:00:02", "--dhcp", "--dry-run"};
    const ParsedCommandLine d = ParseCommandLine(dhcp);
    ASSERT_EQ(d.error, "");
    ASSERT_TRUE(d.command.batch.setEntry);
    EXPECT_FALSE(d.command.batch.setEntry->staticIp);
    // With --dhcp the entry is not static and its ip stays 0.
    EXPECT_EQ(d.command.batch.setEntry->ip, 0u);
    EXPECT_TRUE(d.command.batch.dryRun);
}

// Each row expects its error text exactly. Giving both --dhcp and --ip fails just as giving
// neither does, so --set takes exactly one of the two forms, and an address with 300 as an octet
// is refused with its option named.
TEST(CliBatchArguments, RefusedArgumentsSayWhy) {
    const struct {
        std::vector<std::string> arguments;
        std::string error;
    } rows[] = {
        {{"--apply", "a.csv", "--list"},
         "--list, --apply, --set and --wifi-apply exclude each other"},
        {{"--apply", "a.csv", "--set", "02-53-4D-00-00-01", "--dhcp"},
         "--list, --apply, --set and --wifi-apply exclude each other"},
        {{"--apply"}, "--apply needs a value"},
        {{"--apply="}, "--apply needs a plan file (- for standard input)"},
        {{"--dry-run"}, "--dry-run is an option of --apply, --set or --wifi-apply"},
        {{"--list", "--password-file", "p"},
         "--password-file is an option of --apply, --set or --wifi-apply"},
        {{"--apply", "a.csv", "--dhcp"}, "--dhcp is an option of --set"},
        {{"--list", "--ip", "10.0.0.1"}, "--ip is an option of --set"},
        {{"--set", "02-53-4D-00-00"},
         "'02-53-4D-00-00' is not a MAC address such as "
         "02-1A-2B-3C-4D-5E"},
        {{"--set", "02-53-4D-00-00-01"}, "--set needs either --dhcp or --ip, --mask and --gateway"},
        {{"--set", "02-53-4D-00-00-01", "--dhcp", "--ip", "10.0.0.9"},
         "--set needs either --dhcp or --ip, --mask and --gateway"},
        {{"--set", "02-53-4D-00-00-01", "--ip", "10.0.0.9", "--mask", "255.0.0.0"},
         "--set needs either --dhcp or --ip, --mask and --gateway"},
        {{"--set", "02-53-4D-00-00-01", "--ip", "10.0.0.9", "--mask", "255.0.0.0", "--gateway",
          "10.0.0.300"},
         "'10.0.0.300' is not an IPv4 address (--gateway)"},
        {{"--set", "02-53-4D-00-00-01", "--dhcp", "--dns1", "dns.example"},
         "'dns.example' is not an IPv4 address (--dns1)"},
        {{"--set", "02-53-4D-00-00-01", "--dhcp", "--user", "a", "--user", "b"},
         "--user is given twice"},
        {{"--apply", "-", "--password-file", "-"},
         "only one of the plan, --password-file and --new-password-file can be read from "
         "standard input"},
        {{"--apply", "a.csv", "--password-file", "-", "--new-password-file", "-"},
         "only one of the plan, --password-file and --new-password-file can be read from "
         "standard input"},
        // What the user typed is echoed with its control characters made inert.
        {{"--set", "\x1b[31m"}, "'?[31m' is not a MAC address such as 02-1A-2B-3C-4D-5E"},
    };
    // The whole error is compared, so any change of wording must update these rows.
    for (const auto& row : rows) {
        const ParsedCommandLine parsed = ParseCommandLine(row.arguments);
        EXPECT_EQ(parsed.error, row.error);
    }
}

// Only one final line end, LF or CR LF, is removed. Inner spaces, tabs and a second newline stay
// part of the secret, and a file holding only a newline gives an empty password.
TEST(CliBatchArguments, PasswordFileLosesOnlyItsLastLineEnd) {
    EXPECT_EQ(SecretOfFileText("secret\n"), "secret");
    EXPECT_EQ(SecretOfFileText("secret\r\n"), "secret");
    EXPECT_EQ(SecretOfFileText("secret"), "secret");
    EXPECT_EQ(SecretOfFileText("secret\n\n"), "secret\n");
    EXPECT_EQ(SecretOfFileText(" sec ret \t\n"), " sec ret \t");
    EXPECT_EQ(SecretOfFileText("\n"), "");
}

} // namespace
} // namespace seekmark
