#include "cli/project_json.h"

#include <algorithm>
#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "cli/command.h"
#include "cli/json_writer.h"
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

// Members in the order QJsonObject keeps them, sorted by key.
void WriteCustomer(TJsonWriter& json, const TCustomer& customer) {
    json.BeginObject();
    const std::pair<const char*, QString> fields[] = {
        {"address", customer.Address()}, {"city", customer.City()}, {"email", customer.Email()},
        {"fax", customer.Fax()},         {"name", customer.Name()}, {"phone", customer.Phone()},
        {"zip", customer.Zip()}};
    for (const auto& [key, value] : fields) {
        json.Key(key);
        json.String(value);
    }
    json.EndObject();
}

void WriteStrings(TJsonWriter& json, const QStringList& texts) {
    json.BeginArray();
    for (const QString& text : texts) json.String(text);
    json.EndArray();
}

// The kinds settings hold; anything else is left to Qt's own conversion.
bool PlainVariant(const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::Double:
        case QMetaType::QString:
            return true;
        case QMetaType::QVariantList: {
            const QVariantList& items = *static_cast<const QVariantList*>(value.constData());
            return std::all_of(items.begin(), items.end(), PlainVariant);
        }
        case QMetaType::QVariantMap: {
            const QVariantMap& members = *static_cast<const QVariantMap*>(value.constData());
            return std::all_of(members.begin(), members.end(), PlainVariant);
        }
        default:
            return false;
    }
}

void WriteVariant(TJsonWriter& json, const QVariant& value) {
    switch (value.typeId()) {
        case QMetaType::Bool:
            json.Bool(value.toBool());
            return;
        case QMetaType::QString:
            json.String(*static_cast<const QString*>(value.constData()));
            return;
        case QMetaType::Double: {
            const double number = value.toDouble();
            json.Json(std::isfinite(number)
                          ? QByteArray::number(number, 'g', QLocale::FloatingPointShortest)
                          : QByteArrayLiteral("null"));
            return;
        }
        case QMetaType::QVariantList:
            json.BeginArray();
            for (const QVariant& item : *static_cast<const QVariantList*>(value.constData()))
                WriteVariant(json, item);
            json.EndArray();
            return;
        case QMetaType::QVariantMap: {
            // A map is sorted by key, as the JSON object Qt would make of it.
            const QVariantMap& members = *static_cast<const QVariantMap*>(value.constData());
            json.BeginObject();
            for (auto it = members.begin(); it != members.end(); ++it) {
                json.Key(it.key());
                WriteVariant(json, it.value());
            }
            json.EndObject();
            return;
        }
        default:
            json.Int(value.toLongLong());
    }
}

// Settings are few and of many kinds: the common ones are written directly, byte for byte as
// Qt's conversion writes them, and anything else through that conversion.
void WriteSettings(TJsonWriter& json, const QVariantMap& settings) {
    json.Key("settings");
    const QVariant value(settings);
    if (PlainVariant(value)) {
        WriteVariant(json, value);
        return;
    }
    json.Json(QJsonDocument(QJsonObject::fromVariantMap(settings)).toJson(QJsonDocument::Compact));
}

class TProjectJson {
public:
    TProjectJson(const TProject& project, QTextStream& out) : json_(out), references_(project) {}

    void Write(const TProject& project) {
        json_.BeginObject();
        json_.Key("modules");
        json_.BeginArray();
        for (const TModule* module : project.Modules()) WriteModule(module);
        json_.EndArray();
        json_.Key("comments");
        json_.String(project.Comments());
        json_.Key("customer");
        WriteCustomer(json_, project.Customer());
        json_.Key("errors");
        WriteStrings(json_, project.Errors());
        json_.Key("installer");
        WriteCustomer(json_, project.Installer());
        json_.Key("name");
        json_.String(project.Name());
        json_.Key("warnings");
        WriteStrings(json_, AddressWarnings(project.Modules()));
        json_.EndObject();
    }

private:
    void WriteModule(const TModule* module) {
        json_.BeginObject();
        json_.Key("address");
        json_.String(Hex(module->Address(), 2));
        json_.Key("build");
        json_.String(Hex(module->Build(), 4));
        json_.Key("caption");
        json_.String(module->Caption());
        json_.Key("changedBytes");
        json_.Int(module->Memory().ChangedCount());
        json_.Key("channels");
        json_.BeginArray();
        int position = 1;
        for (const auto& channel : module->Channels()) WriteChannel(channel.get(), position++);
        json_.EndArray();
        json_.Key("fullCaption");
        json_.String(module->FullCaption());
        json_.Key("memorySize");
        json_.Int(module->Memory().Size());
        json_.Key("serial");
        json_.String(Hex(module->Serial(), 4));
        const QVariantMap settings = module->Settings();
        if (!settings.isEmpty()) WriteSettings(json_, settings);
        json_.Key("type");
        json_.String(ModuleTypeValueName(module->TypeId()));
        json_.EndObject();
    }

    void WriteChannel(const TChannel* channel, int position) {
        json_.BeginObject();
        json_.Key("actions");
        json_.BeginArray();
        for (const TChannelAction* action : channel->Actions()) WriteAction(action);
        json_.EndArray();
        json_.Key("index");
        json_.Int(channel->Index());
        json_.Key("kind");
        json_.String(ChannelTypeName(channel->ChannelType()));
        json_.Key("local");
        json_.Bool(channel->Local());
        json_.Key("mask");
        json_.String(Hex(channel->Mask(), 2));
        json_.Key("name");
        json_.String(channel->Name());
        json_.Key("position");
        json_.Int(position);
        json_.Key("roles");
        json_.BeginArray();
        if (channel->HasActionType(TActionType::atSubject)) json_.String(QStringLiteral("subject"));
        if (channel->HasActionType(TActionType::atInitiator))
            json_.String(QStringLiteral("initiator"));
        json_.EndArray();
        const QVariantMap settings = channel->Settings();
        if (!settings.isEmpty()) WriteSettings(json_, settings);
        const std::vector<TUnresolvedEntry>& unresolved = channel->Actions().Unresolved();
        if (!unresolved.empty()) {
            json_.Key("unresolved");
            json_.BeginArray();
            for (const TUnresolvedEntry& entry : unresolved) WriteUnresolved(entry);
            json_.EndArray();
        }
        json_.EndObject();
    }

    void WriteAction(const TChannelAction* action) {
        json_.BeginObject();
        json_.Key("code");
        json_.Int(action->Code());
        json_.Key("initiator");
        json_.PlainString(references_.Of(action->Initiator()));
        json_.Key("params");
        json_.BeginArray();
        for (int param : {action->Param1(), action->Param2(), action->Param3()}) json_.Int(param);
        json_.EndArray();
        json_.Key("subject");
        json_.PlainString(references_.Of(action->Subject()));
        json_.Key("text");
        json_.String(action->Text());
        json_.EndObject();
    }

    void WriteUnresolved(const TUnresolvedEntry& entry) {
        json_.BeginObject();
        json_.Key("address");
        json_.String(Hex(entry.address, 2));
        json_.Key("code");
        json_.Int(entry.code);
        json_.Key("mask");
        json_.String(Hex(entry.mask, 2));
        json_.Key("raw");
        json_.String(RawEntryHex(entry));
        json_.EndObject();
    }

    TJsonWriter json_;
    TChannelReferences references_;
};

}  // namespace

QString ChannelReference(const TChannel* channel) {
    if (channel == nullptr || channel->Module() == nullptr) return QString();
    return Hex(channel->Module()->Address(), 2) + QLatin1Char(':') +
           QString::number(Position(channel));
}

TChannelReferences::TChannelReferences(const TProject& project) {
    for (const TModule* module : project.Modules()) {
        const QString prefix = Hex(module->Address(), 2) + QLatin1Char(':');
        int position = 1;
        for (const auto& channel : module->Channels())
            references_.emplace(channel.get(),
                                (prefix + QString::number(position++)).toStdString());
    }
}

std::string TChannelReferences::Of(const TChannel* channel) const {
    const auto found = references_.find(channel);
    return found != references_.end() ? found->second : ChannelReference(channel).toStdString();
}

QString RawEntryHex(const TUnresolvedEntry& entry) {
    QString text;
    for (std::uint8_t byte : entry.raw) text += Hex(byte, 2);
    return text;
}

void WriteProjectJson(const TProject& project, QTextStream& out) {
    TProjectJson(project, out).Write(project);
    out << '\n';
}

}  // namespace kalmor::cli
