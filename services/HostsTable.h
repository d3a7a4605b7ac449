#pragma once
#include <QHash>
#include <QString>

namespace VantorLib {

// The service host table: "key=value" lines. Lines starting with "#" or
// "=" and lines without "=" are skipped; the value is the text between the
// first and a second "="; CR and LF are removed, blanks are kept.
class HostsTable {
public:
    static void parse(const QString& text, QHash<QString, QString>& table);
    // Reads the file (UTF-8, up to a first NUL byte) into table; false when
    // the file cannot be opened.
    static bool read(const QString& fileName, QHash<QString, QString>& table);
    // Adds the hosts.conf of applicationDir, or the built-in copy when that
    // folder has none, to table. The application key keeps its built-in
    // value unless the file next to the application gives one. True when the
    // table is not empty afterwards.
    static bool load(const QString& applicationDir, QHash<QString, QString>& table);
};

}  // namespace VantorLib
