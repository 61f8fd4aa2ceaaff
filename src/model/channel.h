#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <QMap>
#include <QString>
#include <QVariant>

namespace kalmor {

class TChannel;
class TChannelActions;
class TModule;
class TPacket;

enum class TChannelType { chPushButton, chSensor, chRelay, chBlind, chDimmer, chController };

// The roles a channel can take in actions.
enum class TActionType { atSubject, atInitiator };

// A set of action types.
class TActionTypes {
public:
    constexpr TActionTypes() = default;
    constexpr TActionTypes(std::initializer_list<TActionType> types) {
        for (TActionType type : types) bits_ |= Bit(type);
    }
    constexpr bool Has(TActionType type) const { return (bits_ & Bit(type)) != 0; }
    constexpr bool Empty() const { return bits_ == 0; }
    constexpr bool operator==(const TActionTypes&) const = default;

private:
    static constexpr unsigned Bit(TActionType type) { return 1u << static_cast<unsigned>(type); }
    unsigned bits_ = 0;
};

using TChannelEvent = std::function<void(TChannel* sender)>;

// A change listener that its creator owns and registers with channels. It unregisters itself
// from every channel it is still registered with when freed, and a freed channel forgets it.
class TChannelLink {
public:
    TChannelLink() = default;
    TChannelLink(const TChannelLink&) = delete;
    TChannelLink& operator=(const TChannelLink&) = delete;
    ~TChannelLink();

    TChannelEvent OnChange;

private:
    friend class TChannel;
    std::vector<TChannel*> channels_;
};

class TChannels;

// One input or output of a module; owned by its module's channel list.
class TChannel {
public:
    static constexpr int kMaxNameLength = 15;

    TChannel(TChannels* list, TChannelType type, std::uint8_t mask);
    TChannel(const TChannel&) = delete;
    TChannel& operator=(const TChannel&) = delete;
    // Frees its actions: every action the channel takes part in, as subject or initiator.
    virtual ~TChannel();

    TModule* Module() const;
    TChannels* List() const { return list_; }
    std::uint8_t Mask() const { return mask_; }
    int Index() const { return index_; }
    void SetIndex(int index) { index_ = index; }
    TActionTypes ActionTypes() const { return actionTypes_; }
    void SetActionTypes(TActionTypes types);
    bool HasActionType(TActionType type) const { return actionTypes_.Has(type); }
    QString Name() const { return name_; }
    // A name the module stores keeps the first 15 characters (what its memory holds); a fixed
    // name the module does not store is kept whole. A new name is a change of the module.
    void SetName(const QString& name);
    // Why the module could not store `name` as it is (too long, a character it has no byte
    // for), or an empty text when it can. Editors refuse such a name rather than store it cut
    // or with '?' in place of a character.
    static QString StoredNameProblem(const QString& name);
    bool Local() const { return local_; }
    void SetLocal(bool local) { local_ = local; }
    // Whether the module keeps this channel's name in its memory. A name it does not keep (a
    // relay module's local buttons) lives only in the program, so the tools refuse to rename it.
    bool NameStored() const { return nameStored_; }
    void SetNameStored(bool stored) { nameStored_ = stored; }
    TChannelType ChannelType() const { return type_; }
    TChannelActions& Actions() const { return *actions_; }

    // "Name (CHn)".
    QString DisplayName() const;

    void AddLink(TChannelLink* link);
    void RemoveLink(TChannelLink* link);
    // Tells the links, then OnChange, then the manager's listeners that the state changed.
    void NotifyChange();

    // Sends through the module; throws EBusError without a bus.
    void SendToModule(const TPacket& packet);

    // Status packets of the module; nothing in the base.
    virtual void HandlePacket(const TPacket& packet);
    // Sends FA, Mask at low priority to the module's address.
    virtual void RequestStatus();
    // Back to factory defaults: the base clears the actions.
    virtual void ResetChannel();
    // Settings that live outside the memory image; nothing in the base.
    virtual void SendSettings();
    virtual bool IsActive() const;
    // The channel's own settings decoded from the image, as TModule::Settings; empty if none.
    virtual QVariantMap Settings() const { return {}; }

    TChannelEvent OnChange;

private:
    TChannels* list_;
    TChannelType type_;
    std::uint8_t mask_;
    int index_ = 0;
    TActionTypes actionTypes_;
    QString name_;
    bool local_ = false;
    bool nameStored_ = true;
    std::unique_ptr<TChannelActions> actions_;
    std::vector<TChannelLink*> links_;
};

// A temperature controller's channel: no action roles.
class TController : public TChannel {
public:
    TController(TChannels* list, std::uint8_t mask);
};

// The ordered channels of one module; owns them.
class TChannels {
public:
    explicit TChannels(TModule* module) : module_(module) {}
    TChannels(const TChannels&) = delete;
    TChannels& operator=(const TChannels&) = delete;
    virtual ~TChannels();

    TModule* Module() const { return module_; }
    int Count() const { return static_cast<int>(items_.size()); }

    // Throw ERangeError outside 0..Count-1.
    virtual TChannel* Items(int index) const;
    // Replaces a channel; the list takes the new one (which gets Index index + 1) and hands
    // back the old one.
    virtual std::unique_ptr<TChannel> SetItems(int index, std::unique_ptr<TChannel> channel);
    // Takes the channel out and hands it back; null when it is not in the list.
    virtual std::unique_ptr<TChannel> Remove(TChannel* channel);

    // Appends the channel and sets its Index to its 1-based position; returns it.
    template <typename T>
    T* Add(std::unique_ptr<T> channel) {
        T* result = channel.get();
        AddChannel(std::move(channel));
        return result;
    }
    // Constructs a channel of class T with (this, args...) and appends it.
    template <typename T, typename... Args>
    T* Create(Args&&... args) {
        return Add(std::make_unique<T>(this, std::forward<Args>(args)...));
    }

    // Frees every channel, last first.
    void Clear();

    // The last channel whose Mask equals mask and that has the action type; null if none.
    TChannel* FindChannel(std::uint8_t mask, TActionType type) const;
    // A member's action types changed.
    void Changed() { initiatorsByMask_.reset(); }
    bool AnyHasActionType(TActionType type) const;

    std::vector<std::unique_ptr<TChannel>>::const_iterator begin() const { return items_.begin(); }
    std::vector<std::unique_ptr<TChannel>>::const_iterator end() const { return items_.end(); }

private:
    void AddChannel(std::unique_ptr<TChannel> channel);

    TModule* module_;
    std::vector<std::unique_ptr<TChannel>> items_;
    // The initiator channel per mask, made on the first lookup after a change: decoding a
    // project looks up an initiator for every action it reads.
    mutable std::unique_ptr<std::array<TChannel*, 256>> initiatorsByMask_;
};

// FindChannel on a module's channels; null for a null module.
TChannel* FindModuleChannel(const TModule* module, std::uint8_t mask, TActionType type);

inline constexpr bool HasBits(std::uint8_t value, std::uint8_t mask) {
    return (value & mask) == mask;
}

}  // namespace kalmor
