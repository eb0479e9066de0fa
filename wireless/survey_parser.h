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
// order. Reading starts at the first "MAC:" (none: no rows). The labels of the first network
// decide the group size: 8 lines when its seventh line carries the label "WPAMETHOD:", else 6
// (the word elsewhere, in a network's name for instance, counts for nothing). Only complete groups
// are rows: lines left over at the end are ignored, and when `mayBeCut` (the reply filled its
// buffer, so bytes after it may have been dropped) a last line without its line end is taken as
// cut and left out with its group. Labels are not compared otherwise: each line loses a fixed
// number of leading characters (the width of its label and colon) and keeps at most a fixed
// number of those that follow.
std::vector<SurveyRow> ParseSurvey(std::string_view reply, bool mayBeCut = false);

} // namespace seekmark
