#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <QTimer>
#include <QtGlobal>

#include "bus/bus_error.h"
#include "bus/command_names.h"
#include "model/errors.h"
#include "model/module.h"
#include "model/packet_data.h"

// The memory transfer engine: reads a module's memory into the working image (backup) or writes
// the working image into the module (restore), one byte, four bytes or the whole dump at a time,
// driven by the module's replies and a one-second timer.

namespace kalmor {
namespace {

constexpr int kTickMs = 1000;
constexpr int kSingleFromRetry = 3;  // silent seconds before falling back to single bytes
constexpr int kMaxRetries = 5;       // the tick after this many silent seconds gives up
constexpr int kBlock = 4;

// These models stay in four-byte mode through every retry.
bool KeepsBulkOnRetry(TModuleType type) {
    return type == TModuleType::KXTMP1 || type == TModuleType::KXCLM1 ||
           type == TModuleType::KXLDM1;
}

std::uint8_t Hi(int index) {
    return static_cast<std::uint8_t>((index >> 8) & 0xFF);
}

std::uint8_t Lo(int index) {
    return static_cast<std::uint8_t>(index & 0xFF);
}

// The memory index a reply is about; nothing when the packet is too short to carry it.
std::optional<int> ReplyIndex(const TPacket& packet) {
    const auto hi = PacketData(packet, 1);
    const auto lo = PacketData(packet, 2);
    if (!hi || !lo) return std::nullopt;
    return (*hi << 8) | *lo;
}

}  // namespace

// What one write did to one byte: the value sent (nothing while it was not sent) and the value the
// module last reported for it during the write.
struct TWrittenByte {
    std::optional<std::uint8_t> written;
    std::optional<std::uint8_t> reported;
    bool Confirmed() const { return written && reported == written; }
};

class TTransferEngine {
public:
    explicit TTransferEngine(TModule& module) : module_(module), timer_(new QTimer) {
        timer_->setInterval(kTickMs);
        // No exception may leave a Qt timer slot.
        QObject::connect(timer_.get(), &QTimer::timeout, timer_.get(), [this] { GuardedTick(); });
    }

    bool Active() const { return active_; }
    void Start(TTransferMode mode, int first, int last);
    void Stop();
    void Tick();
    void MemoryData(const TPacket& packet);
    void MemoryBlock(const TPacket& packet);
    std::vector<TUnconfirmedByte> Unconfirmed() const;
    void TakeWriteSnapshot() const;

private:
    TModuleMemory& Memory() { return module_.Memory(); }
    bool WholeImage() const { return first_ == 0 && last_ == module_.Memory().Size() - 1; }
    bool Bulk() const { return module_.TransferSpeed() == TTransferSpeed::tsBulk; }
    int Remaining() const { return last_ - current_ + 1; }

    void RequestNext();
    void WriteNext(bool advance);
    void Send(std::initializer_list<std::uint8_t> data);
    bool Progress();
    void Complete();
    void Timeout();
    void Fail(const QString& message);
    void GuardedTick();
    void ReportError(const QString& message);
    void NoteReported(int index, std::uint8_t value);
    void NoteSent(int index);
    void NotePending();
    bool Accepts(const TPacket& packet, int& index) const;
    void ReadBlock(const TPacket& packet, int index);
    void EchoBlock(const TPacket& packet, int index);

    // Runs an event handler; false when the handler ended or replaced this transfer or freed the
    // module, so the caller must leave the state alone.
    template <typename Body>
    bool Raise(Body&& body) {
        const std::weak_ptr<int> alive = alive_;
        const int generation = generation_;
        body();
        return !alive.expired() && generation_ == generation && active_;
    }

    TModule& module_;
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
    bool active_ = false;
    bool starting_ = false;  // a send failure goes to the caller of the start
    int generation_ = 0;     // changes whenever a transfer starts or ends
    TTransferMode direction_ = TTransferMode::tmBackup;
    int first_ = 0;
    int last_ = -1;
    int current_ = 0;
    int retries_ = 0;
    // The write's bookkeeping of echoes, for the bytes rangeFirst_ .. rangeFirst_ + size - 1.
    int rangeFirst_ = 0;
    std::vector<TWrittenByte> bytes_;
};

void TTransferEngine::Start(TTransferMode mode, int first, int last) {
    Stop();
    if (module_.ActiveBus() == nullptr)
        throw EBusError("Unable to send. Bus not attached or not in networked mode.");
    if (first < 0 || last >= Memory().Size()) throw ERangeError("Memory index out of bounds");
    ++generation_;
    active_ = true;
    direction_ = mode;
    first_ = first;
    last_ = last;
    current_ = first;
    retries_ = 0;
    rangeFirst_ = first;
    bytes_.assign(mode == TTransferMode::tmRestore ? std::max(0, last - first + 1) : 0, {});
    timer_->start();
    module_.SetTransferSpeed(TTransferSpeed::tsBulk);

    struct StartingScope {
        bool& flag;
        bool saved;
        explicit StartingScope(bool& f) : flag(f), saved(f) { flag = true; }
        ~StartingScope() { flag = saved; }
    } scope(starting_);
    if (mode == TTransferMode::tmRestore) {
        WriteNext(false);
    } else if (current_ > last_) {
        Complete();  // an empty range
    } else {
        RequestNext();
    }
}

void TTransferEngine::Stop() {
    timer_->stop();
    if (active_) ++generation_;
    active_ = false;
}

void TTransferEngine::Send(std::initializer_list<std::uint8_t> data) {
    TPacket packet;
    packet.SetPriority(TPriority::kpLow);
    packet.SetAddress(module_.Address());
    packet.SetDataSize(static_cast<int>(data.size()));
    int i = 0;
    for (std::uint8_t byte : data) packet.SetData(i++, byte);
    try {
        module_.SendPacket(packet);
    } catch (const std::exception& e) {
        if (starting_) {
            Stop();
            throw;
        }
        Fail(ErrorText(e));
    }
}

bool TTransferEngine::Progress() {
    timer_->start();
    retries_ = 0;
    if (!module_.OnTransfer) return true;
    return Raise([this] { module_.OnTransfer(&module_, direction_, current_); });
}

void TTransferEngine::RequestNext() {
    if (Bulk() && WholeImage()) {
        // The module streams its whole memory; nothing to ask while the dump is on its way.
        if (current_ == first_) Send({cmd::kMemoryDump});
    } else if (Bulk() && Remaining() >= kBlock) {
        Send({cmd::kReadMemoryBlock, Hi(current_), Lo(current_)});
    } else {
        Send({cmd::kReadMemory, Hi(current_), Lo(current_)});
    }
}

void TTransferEngine::WriteNext(bool advance) {
    if (advance) {
        if (!Progress()) return;
        ++current_;
    }
    if (module_.IntelligentTransfer()) {
        while (current_ <= last_ && !Memory().IsChanged(current_)) {
            if (!Progress()) return;
            ++current_;
        }
    }
    if (current_ > last_) {
        Complete();
        return;
    }
    const TModuleMemory& memory = Memory();
    const int at = current_;
    if (Bulk() && Remaining() >= kBlock) {
        for (int i = 0; i < kBlock; ++i) NoteSent(at + i);
        Send({cmd::kWriteMemoryBlock, Hi(at), Lo(at), memory.Bytes(at), memory.Bytes(at + 1),
              memory.Bytes(at + 2), memory.Bytes(at + 3)});
        return;
    }
    NoteSent(at);
    const int generation = generation_;
    Send({cmd::kWriteMemory, Hi(at), Lo(at), memory.Bytes(at)});
    // The module echoes the stored byte when asked for it.
    if (generation_ == generation) Send({cmd::kReadMemory, Hi(at), Lo(at)});
}

void TTransferEngine::Complete() {
    // Inactive before anything else, so a stray reply for the byte behind the range cannot
    // complete the transfer a second time.
    Stop();
    if (direction_ == TTransferMode::tmBackup) module_.DecodeMemory();
    if (module_.OnTransferComplete) module_.OnTransferComplete(&module_);
}

void TTransferEngine::Timeout() {
    NotePending();
    Stop();
    if (module_.OnTransferTimeout) module_.OnTransferTimeout(&module_);
}

void TTransferEngine::Fail(const QString& message) {
    NotePending();
    Stop();
    const std::weak_ptr<int> alive = alive_;
    ReportError(message);
    if (!alive.expired() && module_.OnTransferTimeout) module_.OnTransferTimeout(&module_);
}

void TTransferEngine::ReportError(const QString& message) {
    if (module_.OnError) {
        module_.OnError(message);
        return;
    }
    qWarning("%s: %s", qUtf8Printable(module_.FullCaption()), qUtf8Printable(message));
}

void TTransferEngine::Tick() {
    if (!active_) {
        timer_->stop();
        return;
    }
    ++retries_;
    if (retries_ >= kSingleFromRetry && !KeepsBulkOnRetry(module_.TypeId()))
        module_.SetTransferSpeed(TTransferSpeed::tsSingle);
    if (retries_ > kMaxRetries) {
        Timeout();
        return;
    }
    // The range now starts at the missing byte, which rules out another dump once anything came.
    first_ = current_;
    if (direction_ == TTransferMode::tmBackup)
        RequestNext();
    else
        WriteNext(false);
}

void TTransferEngine::GuardedTick() {
    try {
        Tick();
    } catch (const std::exception& e) {
        ReportError(ErrorText(e));
    } catch (...) {
        ReportError(QStringLiteral("Unexpected error."));
    }
}

bool TTransferEngine::Accepts(const TPacket& packet, int& index) const {
    const std::optional<int> at = ReplyIndex(packet);
    if (!active_ || !at || *at != current_) return false;
    index = *at;
    return true;
}

void TTransferEngine::MemoryData(const TPacket& packet) {
    const std::optional<std::uint8_t> value = PacketData(packet, 3);
    const std::optional<int> at = ReplyIndex(packet);
    if (!active_ || !value || !at) return;
    if (direction_ == TTransferMode::tmRestore) NoteReported(*at, *value);
    int index = 0;
    if (!Accepts(packet, index)) return;
    if (direction_ == TTransferMode::tmRestore) {
        // No retry for a byte whose echo differs: NoteReported has recorded the mismatch, so the
        // byte stays changed and the next changed-only write sends it again.
        if (*value == Memory().Bytes(index) && !Progress()) return;
        WriteNext(true);
        return;
    }
    Memory().SetBytes(index, *value);
    if (!Progress()) return;
    ++current_;
    if (current_ > last_)
        Complete();
    else
        RequestNext();
}

void TTransferEngine::MemoryBlock(const TPacket& packet) {
    const std::optional<int> at = ReplyIndex(packet);
    if (!active_ || !at) return;
    if (direction_ == TTransferMode::tmRestore) {
        for (int i = 0; i < kBlock; ++i) {
            if (const auto value = PacketData(packet, 3 + i)) NoteReported(*at + i, *value);
        }
    }
    int index = 0;
    if (!Accepts(packet, index)) return;
    if (direction_ == TTransferMode::tmRestore)
        EchoBlock(packet, index);
    else
        ReadBlock(packet, index);
}

void TTransferEngine::ReadBlock(const TPacket& packet, int index) {
    // Only bytes of the range are stored: a block may reach past its end.
    for (int i = 0; i < kBlock && index + i <= last_; ++i) {
        const std::optional<std::uint8_t> value = PacketData(packet, 3 + i);
        if (!value) break;
        Memory().SetBytes(index + i, *value);
        if (!Progress()) return;
        ++current_;
    }
    if (current_ > last_)
        Complete();
    else
        RequestNext();
}

void TTransferEngine::EchoBlock(const TPacket& packet, int index) {
    // The write goes on right after the last byte whose echo matches (after the first byte when
    // none does).
    for (int i = 0; i < kBlock && index + i <= last_; ++i) {
        const std::optional<std::uint8_t> value = PacketData(packet, 3 + i);
        if (!value || *value != Memory().Bytes(index + i)) continue;
        current_ = index + i;
        if (!Progress()) return;
    }
    WriteNext(true);
}

void TTransferEngine::NoteSent(int index) {
    const int slot = index - rangeFirst_;
    if (slot < 0 || slot >= static_cast<int>(bytes_.size())) return;
    bytes_[static_cast<size_t>(slot)].written = Memory().Bytes(index);
}

void TTransferEngine::NoteReported(int index, std::uint8_t value) {
    // Every memory reply during a write tells what the module holds now; the latest one counts,
    // so a later matching echo confirms a byte an earlier one did not.
    const int slot = index - rangeFirst_;
    if (slot < 0 || slot >= static_cast<int>(bytes_.size())) return;
    bytes_[static_cast<size_t>(slot)].reported = value;
}

void TTransferEngine::NotePending() {
    // A write that ends early still owed the module the bytes from the current one on.
    if (!active_ || direction_ != TTransferMode::tmRestore) return;
    for (int index = current_; index <= last_; ++index) {
        TWrittenByte& byte = bytes_[static_cast<size_t>(index - rangeFirst_)];
        if (!byte.written && (!module_.IntelligentTransfer() || Memory().IsChanged(index)))
            byte.written = Memory().Bytes(index);
    }
}

std::vector<TUnconfirmedByte> TTransferEngine::Unconfirmed() const {
    std::vector<TUnconfirmedByte> result;
    for (size_t slot = 0; slot < bytes_.size(); ++slot) {
        const TWrittenByte& byte = bytes_[slot];
        if (byte.written && !byte.Confirmed())
            result.push_back({rangeFirst_ + static_cast<int>(slot), byte.reported});
    }
    return result;
}

void TTransferEngine::TakeWriteSnapshot() const {
    TModuleMemory& memory = module_.Memory();
    for (size_t slot = 0; slot < bytes_.size(); ++slot) {
        const TWrittenByte& byte = bytes_[slot];
        const int index = rangeFirst_ + static_cast<int>(slot);
        if (index >= memory.Size()) break;  // the image shrank since the write
        if (byte.Confirmed())
            memory.SetSnapshotByte(index, *byte.written);
        else if (byte.written && byte.reported)
            memory.SetSnapshotByte(index, *byte.reported);
    }
}

// The module's side: the public transfer calls and the reply handlers forward to the engine.

void TModule::TTransferEngineDeleter::operator()(TTransferEngine* engine) const {
    delete engine;
}

TTransferEngine& TModule::Engine() {
    if (!transfer_) transfer_.reset(new TTransferEngine(*this));
    return *transfer_;
}

void TModule::ReadMemory() {
    ReadRange(0, memory_.Size() - 1);
}

void TModule::WriteMemory() {
    WriteRange(0, memory_.Size() - 1);
}

void TModule::ReadRange(int first, int last) {
    Engine().Start(TTransferMode::tmBackup, first, last);
}

void TModule::WriteRange(int first, int last) {
    Engine().Start(TTransferMode::tmRestore, first, last);
}

void TModule::StopTransfer() {
    if (transfer_) transfer_->Stop();
}

bool TModule::TransferActive() const {
    return transfer_ && transfer_->Active();
}

void TModule::TransferTimerTick() {
    if (transfer_) transfer_->Tick();
}

std::vector<TUnconfirmedByte> TModule::UnconfirmedBytes() const {
    return transfer_ ? transfer_->Unconfirmed() : std::vector<TUnconfirmedByte>{};
}

void TModule::TakeWriteSnapshot() {
    if (!transfer_) return;
    transfer_->TakeWriteSnapshot();
    NotifyChanged();
}

void TModule::TakeSnapshot() {
    memory_.TakeSnapshot();
    NotifyChanged();
}

void TModule::HandleMemoryData(const TPacket& packet) {
    if (transfer_) transfer_->MemoryData(packet);
}

void TModule::HandleMemoryBlock(const TPacket& packet) {
    if (transfer_) transfer_->MemoryBlock(packet);
}

}  // namespace kalmor
