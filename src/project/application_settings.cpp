/*
 * Reads and writes the user's preferences through one QSettings store: either the platform's
 * native per-user store, or an INI file the caller names, which must pass the regular-file check
 * first. Typed reads return the given default both when a key is missing and when its value does
 * not parse as an integer. Each such failure is noted once in a mutable list, and IgnoredSettings
 * fills that list by reading every typed setting. Every write goes through Write, which syncs at
 * once and then either throws or reports the failure through OnWriteFailed. The named accessors
 * wrap these calls with fixed keys and defaults.
 */
#include "project/application_settings.h"

#include <array>
#include <optional>

#include <QStandardPaths>

#include "model/errors.h"
#include "model/helpers.h"
#include "model/regular_file.h"

namespace kalmor {
namespace {

// ReadIntegerDef adds this text only when it is not already listed, so the same bad value read
// twice is noted once.
QString TypeMismatch(const QString& name, const QVariant& value) {
    return QStringLiteral("The setting \"%1\" holds \"%2\", which is not a number")
        .arg(name, value.toString());
}

// The slot is zero-padded to two digits, so slot 3 becomes the key "History03".
QString HistoryName(int slot) {
    return QStringLiteral("History%1").arg(slot, 2, 10, QLatin1Char('0'));
}

// QSettings reads the file as it is made, with a plain open that a pipe without a writer never
// lets return; a missing file is fine, the first write makes it.
std::unique_ptr<QSettings> OpenIniStore(const QString& fileName) {
    // A refusal text stops construction before QSettings ever opens the path.
    if (const std::optional<QString> refusal = RegularFileRefusal(fileName))
        throw ENotRegularFile(*refusal);
    return std::make_unique<QSettings>(fileName, QSettings::IniFormat);
}

}  // namespace

// The type's underlying value indexes the table, so at() throws std::out_of_range for any value
// outside 0..5 rather than reading past the six names.
QString ChannelTypeName(TChannelType type) {
    static const std::array<const char*, 6> kNames{"Button", "Sensor", "Relay",
                                                   "Blind",  "Dimmer", "Controller"};
    return QLatin1String(kNames.at(static_cast<size_t>(type)));
}

TApplicationSettings::TApplicationSettings()
    : store_(std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                         QStringLiteral("Brimcote"),
                                         QStringLiteral("KalmorDesk"))) {}

TApplicationSettings::TApplicationSettings(const QString& iniFileName)
    : store_(OpenIniStore(iniFileName)) {}

TApplicationSettings::~TApplicationSettings() = default;

int TApplicationSettings::ReadIntegerDef(const QString& name, int fallback) const {
    const QVariant value = store_->value(name);
    // An invalid QVariant means the key is absent; a value that is present but not numeric, such
    // as "abc", fails toInt below, is noted and also gives the fallback.
    if (!value.isValid()) return fallback;
    bool ok = false;
    const int number = value.toInt(&ok);
    if (ok) return number;
    const QString mismatch = TypeMismatch(name, value);
    if (!ignored_.contains(mismatch)) ignored_ << mismatch;
    return fallback;
}

bool TApplicationSettings::ReadBoolDef(const QString& name, bool fallback) const {
    const QVariant value = store_->value(name);
    // A store that keeps types may hand back a real Boolean.
    if (value.typeId() == QMetaType::Bool) return value.toBool();
    // A missing key also lands here and gives the fallback. A stored "1" reads as true and "0" as
    // false; the fallback travels as 1 or 0 and is turned back into a Boolean by the comparison.
    return ReadIntegerDef(name, fallback ? 1 : 0) != 0;
}

QString TApplicationSettings::ReadStringDef(const QString& name, const QString& fallback) const {
    const QVariant value = store_->value(name);
    // Only a missing key gives the fallback; a value that is stored but empty comes back empty,
    // which ProjectPath relies on for its own check.
    return value.isValid() ? value.toString() : fallback;
}

void TApplicationSettings::Write(const QString& name, const QVariant& value) {
    store_->setValue(name, value);
    // Synced on every write: a crash must not take back a setting the user already changed.
    store_->sync();
    if (store_->status() == QSettings::NoError) return;
    const QString message =
        QStringLiteral("The settings could not be written to \"%1\"").arg(store_->fileName());
    // With no handler set, every failed write throws and writeFailed_ stays false.
    if (!OnWriteFailed) throw EFileError(message.toStdString());
    // Said once: the store will not be writable on the next change either.
    if (!writeFailed_) OnWriteFailed(message);
    writeFailed_ = true;
}

void TApplicationSettings::WriteBool(const QString& name, bool value) {
    // Booleans go in as 1 or 0 so that ReadBoolDef's integer path reads them back even from a
    // store that keeps only strings.
    Write(name, value ? 1 : 0);
}

void TApplicationSettings::WriteInteger(const QString& name, int value) {
    Write(name, value);
}

void TApplicationSettings::WriteString(const QString& name, const QString& value) {
    Write(name, value);
}

QString TApplicationSettings::Host() const {
    return ReadStringDef(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
}

void TApplicationSettings::SetHost(const QString& host) {
    WriteString(QStringLiteral("Host"), host);
}

int TApplicationSettings::TcpPort() const {
    const int port = ReadIntegerDef(QStringLiteral("TcpPort"), kDefaultTcpPort);
    // A stored 0, a negative number or 70000 all give kDefaultTcpPort, as does a non-numeric
    // value, which ReadIntegerDef also notes.
    return port > 0 && port <= 65535 ? port : kDefaultTcpPort;
}

void TApplicationSettings::SetTcpPort(int port) {
    WriteInteger(QStringLiteral("TcpPort"), port);
}

QString TApplicationSettings::Port() const {
    return ReadStringDef(QStringLiteral("Port"), QString());
}

void TApplicationSettings::SetPort(const QString& port) {
    WriteString(QStringLiteral("Port"), port);
}

bool TApplicationSettings::Remote() const {
    return ReadBoolDef(QStringLiteral("Remote"), false);
}

void TApplicationSettings::SetRemote(bool remote) {
    WriteBool(QStringLiteral("Remote"), remote);
}

QString TApplicationSettings::ProjectPath() const {
    const QString stored = ReadStringDef(QStringLiteral("ProjectPath"), QString());
    if (!stored.isEmpty()) return stored;
    // The test seam, when set, replaces the system lookup of the documents folder.
    if (LocateDocuments) return DocumentsFolderOrThrow(LocateDocuments());
    return DocumentsFolder();
}

void TApplicationSettings::SetProjectPath(const QString& path) {
    WriteString(QStringLiteral("ProjectPath"), path);
}

bool TApplicationSettings::AutoWrite() const {
    return ReadBoolDef(QStringLiteral("AutoWrite"), true);
}

void TApplicationSettings::SetAutoWrite(bool value) {
    WriteBool(QStringLiteral("AutoWrite"), value);
}

bool TApplicationSettings::IntelligentTransfer() const {
    return ReadBoolDef(QStringLiteral("IntelligentTransfer"), false);
}

void TApplicationSettings::SetIntelligentTransfer(bool value) {
    WriteBool(QStringLiteral("IntelligentTransfer"), value);
}

int TApplicationSettings::ColumnWidth(int index, int fallback) const {
    return ReadIntegerDef(QStringLiteral("ColumnWidth%1").arg(index), fallback);
}

void TApplicationSettings::SetColumnWidth(int index, int width) {
    WriteInteger(QStringLiteral("ColumnWidth%1").arg(index), width);
}

QString TApplicationSettings::History(int slot) const {
    return ReadStringDef(HistoryName(slot), QString());
}

void TApplicationSettings::SetHistory(int slot, const QString& path) {
    WriteString(HistoryName(slot), path);
}

QStringList TApplicationSettings::IgnoredSettings() const {
    // Each typed setting read once, so that every one with a wrong value is noted.
    AutoWrite();
    Remote();
    TcpPort();
    IntelligentTransfer();
    // The widths of columns 0 and 1 are read only for their parse failures; the values themselves
    // are discarded.
    for (int column = 0; column < kColumnWidthCount; ++column) ColumnWidth(column);
    return ignored_;
}

QString TApplicationSettings::IgnoredSettingsText() const {
    const QStringList ignored = IgnoredSettings();
    if (ignored.isEmpty()) return {};
    // With two notes, A and B, the result ends in "...used:\nA.\nB.": the join supplies the inner
    // periods and the template the last one.
    return QStringLiteral("These settings were ignored and their defaults used:\n%1.")
        .arg(ignored.join(QStringLiteral(".\n")));
}

void TApplicationSettings::RememberAction(TChannelType type, int code) {
    // The key is the type's display name, so a relay's code is stored under "Relay".
    WriteInteger(ChannelTypeName(type), code);
}

}  // namespace kalmor
