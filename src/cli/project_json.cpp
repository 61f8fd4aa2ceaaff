/*
 * Writes a loaded project as one compact JSON document, streaming through TJsonWriter instead of
 * building JSON values in memory. TProjectJson walks the modules, then each module's channels,
 * then their actions and unresolved entries. Object members are written in key order, except the
 * top-level modules array, which comes first. Action records are the most numerous, so they are
 * appended as raw text: TChannelReferences gives the "AA:P" references to subject and initiator
 * channels, and TActionTexts gives action texts already converted to JSON strings, once per list
 * and code. A settings map goes through WriteVariant when every value is of a plain kind, and
 * through Qt's JSON conversion otherwise.
 */
#include "cli/project_json.h"

#include <algorithm>
#include <cmath>

#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>

#include "cli/command.h"
#include "cli/json_writer.h"
#include "model/action_lists.h"
#include "model/channel.h"
#include "model/channel_action.h"
#include "model/module.h"
#include "model/module_type.h"
#include "model/modules.h"
#include "project/application_settings.h"
#include "project/project.h"

namespace kalmor::cli {
namespace {

// Counts from 1 through the channel's own list and returns 0 when the channel is not in it.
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
            // A list is plain only if every item is, checked recursively, so one nested unusual
            // value sends the whole settings map through Qt's conversion.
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
            // Non-finite numbers have no JSON form and are written as null. Finite ones use the
            // shortest digits that read back to the same double, so 0.1 is written as 0.1.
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
            // Only Int, UInt and LongLong arrive here, since PlainVariant admits no other kind,
            // and all three fit in a long long.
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
    // references_ is built from the whole project before anything is written, so every action's
    // lookup during Write finds its channel in the table.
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
        // The warnings come from the address checks on the module list, while errors are the
        // project's own Errors lines as they stand.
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
        // Positions count from 1 in list order, the same numbering ChannelReference uses, so a
        // channel's position matches the P in references to it.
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
        // An empty settings map is left out rather than written as {}.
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
        // Roles are listed subject first, then initiator; a channel with neither gets an empty
        // array.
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

    // Members in key order, as the other objects; written whole, there are tens of thousands.
    void WriteAction(const TChannelAction* action) {
        // Writes straight into the writer's buffer. Reference texts are hex digits, a colon and
        // decimal digits, or empty, so they go between quotes without escaping.
        std::string& out = json_.RawValue();
        out += "{\"code\":";
        AppendNumber(out, action->Code());
        out += ",\"initiator\":\"";
        out += references_.Of(action->Initiator());
        out += "\",\"params\":[";
        AppendNumber(out, action->Param1());
        out += ',';
        AppendNumber(out, action->Param2());
        out += ',';
        AppendNumber(out, action->Param3());
        out += "],\"subject\":\"";
        out += references_.Of(action->Subject());
        out += "\",\"text\":";
        // The cached text is already in JSON string form, quotes included, because texts_ makes it
        // with AppendString. Texts that take parameters are converted for each action from Text().
        if (const std::string* text = texts_.Of(action))
            out += *text;
        else
            TJsonWriter::AppendString(out, action->Text());
        out += '}';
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
    TActionTexts texts_{&TJsonWriter::AppendString};
};

}  // namespace

QString ChannelReference(const TChannel* channel) {
    if (channel == nullptr || channel->Module() == nullptr) return QString();
    return Hex(channel->Module()->Address(), 2) + QLatin1Char(':') +
           QString::number(Position(channel));
}

TChannelReferences::TChannelReferences(const TProject& project) {
    std::size_t channels = 0;
    for (const TModule* module : project.Modules())
        channels += std::size_t(module->Channels().Count());
    // At most half full, so a lookup rarely probes more than a slot or two.
    std::size_t size = 16;
    // The table holds at least twice the channel count. For 20 channels, 16 doubles to 32 and then
    // 64, and shift_ drops from 60 to 58, so Home keeps the top 6 bits of the hash, giving 0..63.
    for (shift_ = 60; size < 2 * channels; size *= 2) --shift_;
    slots_.resize(size);
    for (const TModule* module : project.Modules()) {
        int position = 1;
        for (const auto& channel : module->Channels()) {
            const QByteArray text =
                (Hex(module->Address(), 2) + QLatin1Char(':') + QString::number(position++))
                    .toLatin1();
            // Collisions probe forward one slot at a time, wrapping with the mask, which works
            // because the size is a power of two. A free slot always exists because the table is
            // at most half full.
            std::size_t at = Home(channel.get());
            while (slots_[at].channel != nullptr) at = (at + 1) & (slots_.size() - 1);
            TSlot& slot = slots_[at];
            slot.channel = channel.get();
            // References longer than the 15-character slot are cut to fit, so the size is at most
            // 15 and fits in a byte.
            slot.size = std::uint8_t(std::min<qsizetype>(text.size(), qsizetype(slot.text.size())));
            std::copy_n(text.constData(), slot.size, slot.text.begin());
        }
    }
}

std::size_t TChannelReferences::Home(const TChannel* channel) const {
    const auto key = reinterpret_cast<std::uintptr_t>(channel);
    // Multiplies the pointer by a fixed odd constant and keeps the top 64 - shift_ bits, which
    // spreads nearby heap addresses over the table.
    return std::size_t((std::uint64_t(key) * 0x9E3779B97F4A7C15ULL) >> shift_);
}

std::string_view TChannelReferences::Of(const TChannel* channel) const {
    for (std::size_t at = Home(channel);; at = (at + 1) & (slots_.size() - 1)) {
        const TSlot& slot = slots_[at];
        // The null check keeps a null channel from matching an empty slot, so a null channel
        // reaches the break at the first empty slot and falls back.
        if (slot.channel == channel && channel != nullptr) return {slot.text.data(), slot.size};
        if (slot.channel == nullptr) break;
    }
    // Kept in other_ so the returned view stays valid. The next fallback overwrites it, and a null
    // or detached channel gives an empty view.
    other_ = ChannelReference(channel).toStdString();
    return other_;
}

TActionTexts::TActionTexts(TMake make) : make_(std::move(make)) {}

const std::string* TActionTexts::Of(const TChannelAction* action) {
    const auto list = static_cast<std::size_t>(ActionListOf(*action));
    const QStringList& texts = ActionTexts(static_cast<TActionList>(list));
    const int code = action->Code();
    // A code outside the list's texts gets no cached text, and the caller falls back to Text().
    if (code < 0 || code >= texts.size()) return nullptr;
    if (made_.size() <= list) made_.resize(list + 1);
    std::vector<TMade>& known = made_[list];
    // A list's vector is sized on its first use to the number of texts, so every valid code has a
    // slot.
    if (known.empty()) known.resize(std::size_t(texts.size()));
    TMade& text = known[std::size_t(code)];
    if (!text.known) {
        text.known = true;
        // A text containing %d depends on the action's parameters, so it is marked known but never
        // cached, and each later call for it returns null at once.
        text.withParameters = texts[code].contains(QLatin1String("%d"));
        if (!text.withParameters) make_(text.made, texts[code]);
    }
    return text.withParameters ? nullptr : &text.made;
}

QString RawEntryHex(const TUnresolvedEntry& entry) {
    QString text;
    // Two hex digits per byte, in order, with nothing between: bytes 0A and FF give "0AFF".
    for (std::uint8_t byte : entry.raw) text += Hex(byte, 2);
    return text;
}

void WriteProjectJson(const TProject& project, QTextStream& out) {
    TProjectJson(project, out).Write(project);
    out << '\n';
}

}  // namespace kalmor::cli
