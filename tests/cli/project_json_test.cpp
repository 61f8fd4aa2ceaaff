#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "bus/hex.h"
#include "cli/project_json.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "model/module_type.h"
#include "model/modules.h"
#include "project/application_settings.h"
#include "project/project.h"

namespace kalmor::cli {
namespace {

// The reference: the project as Qt's JSON values and writer make it, the way the program wrote
// it before it wrote JSON itself. Scripts may compare the output byte for byte.
QJsonObject CustomerJson(const TCustomer& customer) {
    return {{"name", customer.Name()},  {"address", customer.Address()}, {"city", customer.City()},
            {"zip", customer.Zip()},    {"phone", customer.Phone()},     {"fax", customer.Fax()},
            {"email", customer.Email()}};
}

QJsonObject ChannelJson(const TChannel* channel, int position) {
    QJsonArray roles;
    if (channel->HasActionType(TActionType::atSubject)) roles.append("subject");
    if (channel->HasActionType(TActionType::atInitiator)) roles.append("initiator");
    QJsonArray actions;
    for (const TChannelAction* action : channel->Actions()) {
        actions.append(QJsonObject{
            {"subject", ChannelReference(action->Subject())},
            {"initiator", ChannelReference(action->Initiator())},
            {"code", action->Code()},
            {"params", QJsonArray{action->Param1(), action->Param2(), action->Param3()}},
            {"text", action->Text()}});
    }
    QJsonObject json{{"position", position},
                     {"index", channel->Index()},
                     {"name", channel->Name()},
                     {"mask", Hex(channel->Mask(), 2)},
                     {"kind", ChannelTypeName(channel->ChannelType())},
                     {"local", channel->Local()},
                     {"roles", roles},
                     {"actions", actions}};
    QJsonArray unresolved;
    for (const TUnresolvedEntry& entry : channel->Actions().Unresolved()) {
        unresolved.append(QJsonObject{{"address", Hex(entry.address, 2)},
                                      {"mask", Hex(entry.mask, 2)},
                                      {"code", entry.code},
                                      {"raw", RawEntryHex(entry)}});
    }
    if (!unresolved.isEmpty()) json.insert("unresolved", unresolved);
    const QVariantMap settings = channel->Settings();
    if (!settings.isEmpty()) json.insert("settings", QJsonObject::fromVariantMap(settings));
    return json;
}

QJsonObject ModuleJson(const TModule* module) {
    QJsonArray channels;
    int position = 1;
    for (const auto& channel : module->Channels())
        channels.append(ChannelJson(channel.get(), position++));
    QJsonObject json{{"type", ModuleTypeValueName(module->TypeId())},
                     {"address", Hex(module->Address(), 2)},
                     {"build", Hex(module->Build(), 4)},
                     {"serial", Hex(module->Serial(), 4)},
                     {"caption", module->Caption()},
                     {"fullCaption", module->FullCaption()},
                     {"memorySize", module->Memory().Size()},
                     {"changedBytes", module->Memory().ChangedCount()},
                     {"channels", channels}};
    const QVariantMap settings = module->Settings();
    if (!settings.isEmpty()) json.insert("settings", QJsonObject::fromVariantMap(settings));
    return json;
}

QString QtJson(const TProject& project) {
    QByteArray out = "{\"modules\":[";
    bool first = true;
    for (const TModule* module : project.Modules()) {
        if (!first) out += ',';
        first = false;
        out += QJsonDocument(ModuleJson(module)).toJson(QJsonDocument::Compact);
    }
    const QJsonObject rest{
        {"name", project.Name()},
        {"comments", project.Comments()},
        {"customer", CustomerJson(project.Customer())},
        {"installer", CustomerJson(project.Installer())},
        {"errors", QJsonArray::fromStringList(project.Errors())},
        {"warnings", QJsonArray::fromStringList(AddressWarnings(project.Modules()))}};
    out += "]," + QJsonDocument(rest).toJson(QJsonDocument::Compact).mid(1) + '\n';
    // Qt writes these raw; the program escapes them (all of them: json_writer_test).
    for (const char16_t c : {0x7F, 0x85, 0x202E}) {
        out.replace(QString(QChar(c)).toUtf8(),
                    QStringLiteral("\\u%1").arg(int(c), 4, 16, QLatin1Char('0')).toUtf8());
    }
    return QString::fromUtf8(out);
}

QString Written(const TProject& project) {
    QString text;
    QTextStream out(&text);
    WriteProjectJson(project, out);
    out.flush();
    return text;
}

// Every character class the writer escapes or passes on: quotes, backslash, the controls with
// a short form and without, DEL, a C1 control, a bidirectional control, Latin-1, a character
// beyond the basic plane, a lone surrogate.
const QString kAwkward =
    QStringLiteral("q\"b\\t\tn\nr\rf\fbs\bbel\a\u007F\u0085\u202E\u00E9\u20AC") +
    QStringLiteral("\U0001F600") + QChar(0xD800) + QStringLiteral("x");

// One module of every type with a module class (their settings too), each channel named
// awkwardly, and actions between them, some with parameters.
void Fill(TProject& project) {
    project.SetName(kAwkward);
    project.SetComments(QStringLiteral("two\nlines"));
    project.Customer().SetName(kAwkward);
    project.Installer().SetEmail(QStringLiteral("i@example.org"));
    int address = 1;
    for (int ordinal = 0; ordinal < kModuleTypeCount; ++ordinal) {
        const auto type = ModuleTypeFromOrdinal(ordinal);
        if (!type || !HasModuleClass(*type)) continue;
        std::unique_ptr<TModule> module = CreateModuleOfType(*type);
        module->SetAddress(static_cast<std::uint8_t>(address++));
        module->SetCaption(kAwkward.left(address % 12));
        for (const auto& channel : module->Channels()) channel->SetName(kAwkward.mid(2));
        project.Modules().Add(std::move(module));
    }
    std::vector<TChannel*> initiators, subjects;
    for (TModule* module : project.Modules()) {
        for (const auto& channel : module->Channels()) {
            if (channel->HasActionType(TActionType::atInitiator))
                initiators.push_back(channel.get());
            if (channel->HasActionType(TActionType::atSubject)) subjects.push_back(channel.get());
        }
    }
    ASSERT_FALSE(initiators.empty());
    for (size_t i = 0; i < subjects.size(); ++i) {
        TChannelAction* action =
            subjects[i]->Actions().AddOrUpdate(initiators[i % initiators.size()], int(i % 3));
        action->SetParam1(int(i % 101));
        action->SetParam2(7);
        // Code 7 takes parameters in the dimmer lists; no list names code 200.
        subjects[i]
            ->Actions()
            .AddOrUpdate(initiators[(i + 1) % initiators.size()], 7)
            ->SetParam1(55);
        subjects[i]->Actions().AddOrUpdate(initiators[(i + 2) % initiators.size()], 200);
    }
    project.Errors().append(kAwkward);
}

// On a stream with a device (standard output) the JSON goes to the device directly, after what
// the stream held and before what comes after it.
QByteArray WrittenToDevice(const TProject& project) {
    QBuffer device;
    device.open(QIODevice::WriteOnly);
    QTextStream out(&device);
    out << "before\u00E9 ";
    WriteProjectJson(project, out);
    out << "after";
    out.flush();
    return device.data();
}

TEST(ProjectJsonTest, WritesTheBytesQtsJsonWriterWrote) {
    QTemporaryDir dir;
    TProject project;
    Fill(project);
    EXPECT_EQ(Written(project).toStdString(), QtJson(project).toStdString());
    EXPECT_EQ(WrittenToDevice(project).toStdString(),
              (QStringLiteral("before\u00E9 ") + QtJson(project) + QStringLiteral("after"))
                  .toUtf8()
                  .toStdString());

    // Saved, and loaded again without the modules whose channels start the actions: the other
    // modules keep those table entries as they read them. (A file cannot hold control
    // characters in its texts; the images keep the channel names.)
    project.SetName(QStringLiteral("saved"));
    project.Customer().SetName(QStringLiteral("customer"));
    for (TModule* module : project.Modules()) module->SetCaption(QString());
    project.SetFileName(dir.filePath(QStringLiteral("p.kdp")));
    ASSERT_TRUE(project.Save());
    QFile file(project.FileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    text.remove(QRegularExpression(QStringLiteral("<Module [^>]*type=\"KXBTN8\".*?</Module>"),
                                   QRegularExpression::DotMatchesEverythingOption));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text.toUtf8());
    file.close();
    TProject partial;
    partial.SetFileName(project.FileName());
    ASSERT_TRUE(partial.Load());
    bool unresolved = false;
    for (const TModule* module : partial.Modules()) {
        for (const auto& channel : module->Channels())
            unresolved |= !channel->Actions().Unresolved().empty();
    }
    ASSERT_TRUE(unresolved);
    EXPECT_EQ(Written(partial).toStdString(), QtJson(partial).toStdString());
}

}  // namespace
}  // namespace kalmor::cli
