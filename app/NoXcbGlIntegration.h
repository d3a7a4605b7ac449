#pragma once

// Keeps Qt's X11 platform from loading its OpenGL integration (GLX or EGL),
// which Corvane does not use: its windows and pages are drawn without
// OpenGL, and the GL library crashes when the display goes while the first
// window is made. Unless the user chose an integration (the variable
// QT_XCB_GL_INTEGRATION is set), the variable says "none" from the
// construction until settle(): there the X11 platform makes its choice for
// the rest of the process, and the variable is taken out again, so that the
// programs Corvane starts (a browser opened for a link) get the user's
// environment.
//
// Main thread only: made before the QApplication, settled once it exists
// and before the first window.
class NoXcbGlIntegration {
public:
    NoXcbGlIntegration();
    NoXcbGlIntegration(const NoXcbGlIntegration&) = delete;
    NoXcbGlIntegration& operator=(const NoXcbGlIntegration&) = delete;

    void settle();

private:
    bool _set = false;
};
