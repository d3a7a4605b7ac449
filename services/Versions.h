#pragma once
#include <QObject>
#include <QString>

#include "kelvo/version.hpp"

namespace VantorLib {

// Version texts of the libraries the application is made of.
class Versions : public QObject {
    Q_OBJECT
public:
    Versions();

    // The device library's version: empty when it reports none, its
    // specifier when it is the latest, else its version text.
    static QString libkelvo2();
    static QString versionText(const kelvo::version& version);
    // A device's bootloader, platform or firmware version as
    // "major.minor.patch"; empty when any of the three is undefined.
    static QString deviceVersionText(const kelvo::version& version);
};

}  // namespace VantorLib
