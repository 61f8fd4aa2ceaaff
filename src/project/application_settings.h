#pragma once

#include <functional>
#include <memory>

#include <QSettings>
#include <QString>
#include <QStringList>

#include "model/channel.h"

namespace kalmor {

// The user's preferences, stored per user: the registry on Windows, an INI file in the user's
// configuration folder elsewhere. Every setter writes at once. Booleans are stored as the
// integers 0 and 1.
class TApplicationSettings {
public:
    // The program's own store (organisation "Brimcote", application "KalmorDesk").
    TApplicationSettings();
    // An INI file of the caller's choice (tests, a portable installation). Throws
    // ENotRegularFile (RegularFileRefusal's text) for a folder, a pipe or a device.
    explicit TApplicationSettings(const QString& iniFileName);
    TApplicationSettings(const TApplicationSettings&) = delete;
    TApplicationSettings& operator=(const TApplicationSettings&) = delete;
    ~TApplicationSettings();

    // The stored value, or the default when there is none. A value that does not read as the
    // type asked for is read as the default too, and noted (IgnoredSettings); it stays in the
    // store until the setting is written.
    bool ReadBoolDef(const QString& name, bool fallback) const;
    int ReadIntegerDef(const QString& name, int fallback) const;
    QString ReadStringDef(const QString& name, const QString& fallback) const;
    // Each throws EFileError when the store cannot be written, unless OnWriteFailed is set: then
    // the failure goes there instead, once for the life of this object.
    void WriteBool(const QString& name, bool value);
    void WriteInteger(const QString& name, int value);
    void WriteString(const QString& name, const QString& value);

    QString Host() const;
    void SetHost(const QString& host);
    // The relay server's TCP port last used; the usual one when none (or no port number) is kept.
    static constexpr int kDefaultTcpPort = 8445;
    int TcpPort() const;
    void SetTcpPort(int port);
    QString Port() const;
    void SetPort(const QString& port);
    bool Remote() const;
    void SetRemote(bool remote);
    // The stored folder; the documents folder when none or an empty one is stored (throws
    // EPathError "Could not determine My Documents path" when the system names none).
    QString ProjectPath() const;
    void SetProjectPath(const QString& path);
    bool AutoWrite() const;
    void SetAutoWrite(bool value);
    bool IntelligentTransfer() const;
    void SetIntelligentTransfer(bool value);
    static constexpr int kDefaultColumnWidth = 150;
    // The columns whose widths are kept.
    static constexpr int kColumnWidthCount = 2;
    int ColumnWidth(int index, int fallback = kDefaultColumnWidth) const;
    void SetColumnWidth(int index, int width);
    // Slots 0..4 of the recent-projects list.
    QString History(int slot) const;
    void SetHistory(int slot, const QString& path);
    // The action code last chosen for a channel of the type.
    void RememberAction(TChannelType type, int code);

    // Seam for tests: the documents folder as the system reports it (empty: none).
    std::function<QString()> LocateDocuments;
    std::function<void(const QString& message)> OnWriteFailed;

    // Reads every typed setting the program keeps and tells which hold a value of another type
    // (one line each, "The setting ... which is not a number"); empty when all are sound.
    QStringList IgnoredSettings() const;
    // The same as one message for the user; empty when nothing was ignored.
    QString IgnoredSettingsText() const;

private:
    void Write(const QString& name, const QVariant& value);

    std::unique_ptr<QSettings> store_;
    mutable QStringList ignored_;
    bool writeFailed_ = false;
};

// The name a channel type is shown and remembered by ("Button", "Relay", ...).
QString ChannelTypeName(TChannelType type);

}  // namespace kalmor
