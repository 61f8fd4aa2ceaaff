#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "model/errors.h"
#include "project/application_settings.h"
#include "support/test_module.h"

namespace kalmor {
namespace {

// Settings in a temporary INI file, never the user's; the documents folder comes from a seam.
class ApplicationSettingsTest : public ::testing::Test {
protected:
    ApplicationSettingsTest() {
        settings.LocateDocuments = [this] { return documents; };
    }
    // What the store holds, read apart from the object under test.
    QVariant Stored(const QString& name) const {
        return QSettings(file, QSettings::IniFormat).value(name);
    }
    void Store(const QString& name, const QVariant& value) {
        QSettings store(file, QSettings::IniFormat);
        store.setValue(name, value);
    }

    QTemporaryDir dir;
    QString file = dir.filePath("settings.ini");
    QString documents = QStringLiteral("/home/user/Documents");
    TApplicationSettings settings{file};
};

TEST_F(ApplicationSettingsTest, AnEmptyStoreGivesTheDefaults) {
    EXPECT_EQ(settings.Host(), "127.0.0.1");
    EXPECT_EQ(settings.Port(), "");
    EXPECT_FALSE(settings.Remote());
    EXPECT_EQ(settings.ProjectPath(), documents);
    EXPECT_TRUE(settings.AutoWrite());
    EXPECT_FALSE(settings.IntelligentTransfer());
    EXPECT_EQ(settings.ColumnWidth(0), 150);
    EXPECT_EQ(settings.ColumnWidth(1), 150);
    for (int slot = 0; slot < 5; ++slot) EXPECT_EQ(settings.History(slot), "");
    EXPECT_TRUE(
        QSettings(file, QSettings::IniFormat).allKeys().isEmpty());  // reading wrote nothing
}

TEST_F(ApplicationSettingsTest, EveryValueIsWrittenAtOnceUnderItsName) {
    settings.SetHost(QStringLiteral("10.0.0.7"));
    settings.SetPort(QStringLiteral("/dev/ttyACM0"));
    settings.SetRemote(true);
    settings.SetProjectPath(QStringLiteral("/srv/projects, old"));
    settings.SetAutoWrite(false);
    settings.SetIntelligentTransfer(true);
    settings.SetColumnWidth(1, 230);
    settings.SetHistory(4, QStringLiteral("@C:/Jobs/Änderung.kdp"));
    settings.RememberAction(TChannelType::chBlind, 3);

    // Booleans are the integers 0 and 1, as a registry DWORD would hold them.
    const struct {
        const char* name;
        QVariant value;
    } expected[] = {{"Host", "10.0.0.7"},    {"Port", "/dev/ttyACM0"},
                    {"Remote", "1"},         {"ProjectPath", "/srv/projects, old"},
                    {"AutoWrite", "0"},      {"IntelligentTransfer", "1"},
                    {"ColumnWidth1", "230"}, {"History04", "@C:/Jobs/Änderung.kdp"},
                    {"Blind", "3"}};
    for (const auto& e : expected)
        EXPECT_EQ(Stored(e.name).toString(), e.value.toString()) << e.name;

    // A second object on the same store reads them back.
    TApplicationSettings again{file};
    EXPECT_EQ(again.Host(), "10.0.0.7");
    EXPECT_TRUE(again.Remote());
    EXPECT_EQ(again.ProjectPath(), "/srv/projects, old");
    EXPECT_FALSE(again.AutoWrite());
    EXPECT_TRUE(again.IntelligentTransfer());
    EXPECT_EQ(again.ColumnWidth(1), 230);
    EXPECT_EQ(again.ColumnWidth(0), 150);
    EXPECT_EQ(again.History(4), "@C:/Jobs/Änderung.kdp");
}

TEST_F(ApplicationSettingsTest, RemembersActionsUnderTheChannelTypeNames) {
    const std::pair<TChannelType, const char*> cases[] = {
        {TChannelType::chPushButton, "Button"}, {TChannelType::chSensor, "Sensor"},
        {TChannelType::chRelay, "Relay"},       {TChannelType::chBlind, "Blind"},
        {TChannelType::chDimmer, "Dimmer"},     {TChannelType::chController, "Controller"}};
    int code = 10;
    for (const auto& [type, name] : cases) {
        settings.RememberAction(type, code);
        EXPECT_EQ(Stored(name).toInt(), code) << name;
        ++code;
    }
}

TEST_F(ApplicationSettingsTest, ProjectPathFallsBackToTheDocumentsFolder) {
    settings.SetProjectPath(QString());
    EXPECT_EQ(settings.ProjectPath(), documents);  // an empty value counts as none

    documents.clear();  // the system names no documents folder
    try {
        settings.ProjectPath();
        ADD_FAILURE() << "no error";
    } catch (const EPathError& e) {
        EXPECT_STREQ(e.what(), "Could not determine My Documents path");
    }
    settings.SetProjectPath(QStringLiteral("/work"));
    EXPECT_EQ(settings.ProjectPath(), "/work");  // needs no documents folder
}

// A value of another type is read as the default and noted; the store keeps it untouched.
TEST_F(ApplicationSettingsTest, ReadsStoredNumbersAndIgnoresOtherText) {
    Store("Remote", 7);
    Store("AutoWrite", "0");
    Store("ColumnWidth0", "abc");
    Store("IntelligentTransfer", "yes");
    EXPECT_TRUE(settings.Remote());  // any number but 0 is true
    EXPECT_FALSE(settings.AutoWrite());
    EXPECT_EQ(settings.ColumnWidth(0, 99), 99);
    EXPECT_FALSE(settings.IntelligentTransfer());
    EXPECT_EQ(settings.ReadIntegerDef("Missing", -4), -4);
    EXPECT_TRUE(settings.ReadBoolDef("Missing", true));
    EXPECT_EQ(settings.ReadStringDef("Missing", "x"), "x");
    EXPECT_EQ(
        settings.IgnoredSettings(),
        (QStringList{"The setting \"ColumnWidth0\" holds \"abc\", which is not a number",
                     "The setting \"IntelligentTransfer\" holds \"yes\", which is not a number"}));
    EXPECT_TRUE(settings.IgnoredSettingsText().contains("\"ColumnWidth0\" holds \"abc\""));
    EXPECT_EQ(Stored("ColumnWidth0").toString(), "abc");
}

// Without a hook a failed write throws; with one it is told there, once.
TEST_F(ApplicationSettingsTest, AWriteThatFailsThrowsOrIsToldOnce) {
    // A store whose folder cannot be made: a file stands in its place. (A folder in the place of
    // the store itself is refused when the settings are made: special_files_test.)
    QFile file(dir.filePath("file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    TApplicationSettings blocked{dir.filePath("file/settings.ini")};
    EXPECT_THROW(blocked.SetHost(QStringLiteral("10.0.0.1")), EFileError);
    QStringList told;
    blocked.OnWriteFailed = [&told](const QString& message) { told << message; };
    blocked.SetHost(QStringLiteral("10.0.0.1"));
    blocked.SetAutoWrite(false);
    ASSERT_EQ(told.size(), 1);
    EXPECT_TRUE(told[0].startsWith("The settings could not be written to"))
        << told[0].toStdString();
}

}  // namespace
}  // namespace kalmor
