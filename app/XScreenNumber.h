#pragma once
#include <string>

// The screen that an X display name such as DISPLAY names: the text after
// the display's number and its dot (":0.1" names screen "1"; ":0" none).
//
// libxcb, and Xlib through it, read that text with strtoul into an int and
// refuse only a screen at or above the number of screens the server has: a
// screen written "-1", "2147483648" or longer comes back negative, and Qt's
// X platform then reads past the server's list of screens; "4294967297"
// wraps to screen 1. Such a screen is one that no X server has, whatever
// libxcb says of it.
class XScreenNumber {
public:
    explicit XScreenNumber(const std::string& displayName);

    // As the name writes it; empty where it names no screen.
    const std::string& written() const { return _written; }

    // Whether libxcb and Xlib read the written number as the screen it
    // writes (true also where the name gives no screen, or none that they
    // can read: they refuse that name themselves).
    bool readAsWritten() const { return _readAsWritten; }

private:
    static std::string::size_type endOfNumber(const std::string& text, std::string::size_type from);
    static bool fitsAnInt(const std::string& screen);

    std::string _written;
    bool _readAsWritten = true;
};
