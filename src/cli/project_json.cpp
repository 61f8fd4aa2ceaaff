#include "cli/project_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "cli/command.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "model/module_type.h"
#include "model/modules.h"
#include "project/application_settings.h"
#include "project/project.h"

namespace kalmor::cli {
namespace {

int Position(const TChannel* channel) {
    int position = 1;
    for (const auto& item : *channel->List()) {
        if (item.get() == channel) return position;
        ++position;
    }
    return 0;
}

QJsonObject CustomerJson(const TCustomer& customer) {
    return {{"name", customer.Name()},  {"address", customer.Address()}, {"city", customer.City()},
            {"zip", customer.Zip()},    {"phone", customer.Phone()},     {"fax", customer.Fax()},
            {"email", customer.Email()}};
}

QJsonObject ActionJson(const TChannelAction* action) {
    return {{"subject", ChannelReference(action->Subject())},
            {"initiator", ChannelReference(action->Initiator())},
            {"code", action->Code()},
            {"params", QJsonArray{action->Param1(), action->Param2(), action->Param3()}},
            {"text", action->Text()}};
}

QJsonObject UnresolvedJson(const TUnresolvedEntry& entry) {
    return {{"address", Hex(entry.address, 2)},
            {"mask", Hex(entry.mask, 2)},
            {"code", entry.code},
            {"raw", RawEntryHex(entry)}};
}

QJsonObject ChannelJson(const TChannel* channel, int position) {
    QJsonArray roles;
    if (channel->HasActionType(TActionType::atSubject)) roles.append("subject");
    if (channel->HasActionType(TActionType::atInitiator)) roles.append("initiator");
    QJsonArray actions;
    for (const TChannelAction* action : channel->Actions()) actions.append(ActionJson(action));
    QJsonObject json{{"position", position},
                     {"index", channel->Index()},
                     {"name", channel->Name()},
                     {"mask", Hex(channel->Mask(), 2)},
                     {"kind", ChannelTypeName(channel->ChannelType())},
                     {"local", channel->Local()},
                     {"roles", roles},
                     {"actions", actions}};
    QJsonArray unresolved;
    for (const TUnresolvedEntry& entry : channel->Actions().Unresolved())
        unresolved.append(UnresolvedJson(entry));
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

}  // namespace

QString ChannelReference(const TChannel* channel) {
    if (channel == nullptr || channel->Module() == nullptr) return QString();
    return Hex(channel->Module()->Address(), 2) + QLatin1Char(':') +
           QString::number(Position(channel));
}

QString RawEntryHex(const TUnresolvedEntry& entry) {
    QString text;
    for (std::uint8_t byte : entry.raw) text += Hex(byte, 2);
    return text;
}

void WriteProjectJson(const TProject& project, QTextStream& out) {
    out << "{\"modules\":[";
    bool first = true;
    for (const TModule* module : project.Modules()) {
        if (!first) out << ',';
        first = false;
        out << QJsonDocument(ModuleJson(module)).toJson(QJsonDocument::Compact);
    }
    const QJsonObject rest{
        {"name", project.Name()},
        {"comments", project.Comments()},
        {"customer", CustomerJson(project.Customer())},
        {"installer", CustomerJson(project.Installer())},
        {"errors", QJsonArray::fromStringList(project.Errors())},
        {"warnings", QJsonArray::fromStringList(AddressWarnings(project.Modules()))}};
    out << "]," << QJsonDocument(rest).toJson(QJsonDocument::Compact).mid(1) << '\n';
}

}  // namespace kalmor::cli
