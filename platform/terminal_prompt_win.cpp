#include "platform/terminal_prompt.h"

#include <string>
#include <windows.h>

namespace seekmark {

namespace {

constexpr std::size_t kSecretLimit = 4096;

// The console of the process, whatever standard input and output were redirected to: Windows'
// counterpart of /dev/tty.
HANDLE OpenConsole(const wchar_t* name) {
    return ::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                         nullptr, OPEN_EXISTING, 0, nullptr);
}

void WriteText(HANDLE console, std::string_view text) {
    const int wideLength =
        ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (wideLength <= 0)
        return;
    std::wstring wide(static_cast<std::size_t>(wideLength), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(),
                          wideLength);
    DWORD written = 0;
    ::WriteConsoleW(console, wide.data(), static_cast<DWORD>(wide.size()), &written, nullptr);
}

// The typed text as UTF-8; nothing when it is not valid UTF-16 (a lone surrogate), which UTF-8
// cannot carry unchanged.
std::optional<std::string> Utf8Of(const std::wstring& wide) {
    if (wide.empty())
        return std::string();
    const int length =
        ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(),
                              static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0)
        return std::nullopt;
    std::string text(static_cast<std::size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, wide.data(), static_cast<int>(wide.size()),
                          text.data(), length, nullptr, nullptr);
    return text;
}

} // namespace

std::optional<std::string> ReadSecretFromTerminal(std::string_view prompt) {
    const HANDLE input = OpenConsole(L"CONIN$");
    if (input == INVALID_HANDLE_VALUE)
        return std::nullopt; // no console: started from a service, a pipe or a scheduler
    DWORD original = 0;
    if (!::GetConsoleMode(input, &original)) {
        ::CloseHandle(input);
        return std::nullopt;
    }
    // Line input without echo; echo goes off before the prompt shows, so that nothing typed after
    // it is echoed.
    const DWORD quiet = (original | ENABLE_LINE_INPUT | ENABLE_PROCESSED_INPUT) &
                        ~static_cast<DWORD>(ENABLE_ECHO_INPUT);
    if (!::SetConsoleMode(input, quiet)) {
        ::CloseHandle(input);
        return std::nullopt;
    }
    const HANDLE output = OpenConsole(L"CONOUT$");
    if (output != INVALID_HANDLE_VALUE)
        WriteText(output, prompt);

    std::wstring line;
    bool ended = false, tooLong = false;
    while (true) {
        wchar_t chunk[256];
        DWORD got = 0;
        if (!::ReadConsoleW(input, chunk, static_cast<DWORD>(std::size(chunk)), &got, nullptr) ||
            got == 0)
            break; // end of input (Ctrl+Z) or Ctrl+C before the line ended
        for (DWORD i = 0; i < got && !ended; ++i) {
            if (chunk[i] == L'\n') {
                ended = true;
            } else if (line.size() > kSecretLimit) { // room for the line end's CR
                // A line over the limit is refused whole, never cut; it is read to its end all the
                // same, so that nothing of it is left for the next reader of the console.
                tooLong = true;
            } else {
                line.push_back(chunk[i]);
            }
        }
        if (ended)
            break;
    }
    ::SetConsoleMode(input, original);
    if (output != INVALID_HANDLE_VALUE) {
        WriteText(output, "\r\n");
        ::CloseHandle(output);
    }
    ::CloseHandle(input);
    // The console ends a line with CR LF: the CR is the line end's, not the secret's.
    if (ended && !line.empty() && line.back() == L'\r')
        line.pop_back();
    if (!ended || tooLong)
        return std::nullopt;
    auto text = Utf8Of(line);
    if (!text || text->size() > kSecretLimit)
        return std::nullopt;
    return text;
}

} // namespace seekmark
