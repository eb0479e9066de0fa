#pragma once
// The camera's site survey ("/cgi-bin/test.cgi?action=get_ap_info"): the wireless networks it
// can see, one group of labelled lines per access point.

#include <string>
#include <string_view>
#include <vector>

namespace seekmark {

// One row of the survey list. wpaMethod and cipherMode are hidden columns for the form; they are
// empty when the camera's firmware sends six lines per network.
struct SurveyRow {
    std::string bssid, ssid, mode, channel, encryption, signal, wpaMethod, cipherMode;
};

// The rows of a survey reply (status line and headers included, or the body alone), in reply
// order. Reading starts at the first "MAC:" (none: no rows). A network takes 8 lines when
// "WPAMETHOD" occurs anywhere from there on, else 6; lines left over at the end are ignored.
// Labels are not compared: each line loses a fixed number of leading characters (the width of its
// label and colon) and keeps at most a fixed number of those that follow. The caller passes at
// most the bytes its reply buffer holds.
std::vector<SurveyRow> ParseSurvey(std::string_view reply);

} // namespace seekmark
