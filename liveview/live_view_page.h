#pragma once
// The live view: check the selected camera's login, build its stream address and hand it to the
// viewer, and show the viewer's state in the information panel; and the browser hand-off (a
// double click or Enter on a row opens the camera's web page).

class QLabel;

namespace seekmark {

class PageFrame;
class SearchPage;
class TVidrolux;

class LiveViewPage {
public:
    struct Widgets {
        TVidrolux* Cam;
        QLabel* lbConnect;
    };

    LiveViewPage(PageFrame& frame, SearchPage& search, const Widgets& widgets);

    void sbLinkClick();
    void CamConnected();
    void CamError();
    void CamDisconnected();
    void suitemplvListDblClick();

    // Whether the viewer reported its stream up (and not down since).
    bool CamIsConnected() const { return camConnected_; }
    // The viewer stopped; with `forget`, also its stream address emptied.
    void StopViewer(bool forget = false);

private:
    void ShowLinkLocalWarning();

    PageFrame& frame_;
    SearchPage& search_;
    const Widgets c_;
    bool camConnected_ = false;
};

} // namespace seekmark
