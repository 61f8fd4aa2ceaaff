/*
 * Runs a backup (read) or restore (write) over a list of modules, one at a time, driven from the
 * Qt event loop. For each module, StartModule saves its memory and build, claims the manager's
 * module-type answers for its address and asks for its type. Checked compares the answered type
 * and build with the project. BeginTransfer then takes over the module's transfer callbacks and
 * starts the read or write. Completion moves on through Next. A failure waits in Failed for Retry,
 * Skip or Cancel. generation_ grows at each move, so posted calls and answers of an older step are
 * dropped, and a one-second timer gives up on silence.
 */
#include "model/transfer_sequence.h"

#include <QObject>
#include <QTimer>

#include "bus/hex.h"
#include "model/errors.h"
#include "model/kalmor.h"
#include "model/module_type.h"
#include "model/packet_data.h"

namespace kalmor {
namespace {

constexpr int kTickMs = 1000;
constexpr int kMaxSilentTicks = 5;  // the tick after this many silent seconds gives up

// What the module's last failed encode reported.
QString LastReport(const TModule& module) {
    const TKalmor* manager = module.Kalmor();
    // The manager's latest error line, when there is one, is preferred over the module's own last
    // error.
    if (manager != nullptr && !manager->Errors().isEmpty()) return manager->Errors().constLast();
    return module.LastError();
}

}  // namespace

QString WrongTypeMessage(const TModule& module, const TPacket& answer) {
    // Data byte 1 is read as the type code; a packet too short for it is named as unknown type 00.
    const std::optional<std::uint8_t> code = PacketData(answer, 1);
    const std::optional<TModuleType> type = code ? ModuleTypeFromCode(*code) : std::nullopt;
    const QString onBus = type ? ModuleTypeName(*type)
                               : QStringLiteral("unknown type %1").arg(Hex(code.value_or(0), 2));
    return QStringLiteral(
               "Module %1 is a %2 on the bus, not a %3 as in the project; it was not "
               "transferred.")
        .arg(module.FullCaption(), onBus, ModuleTypeName(module.TypeId()));
}

QString WrongBuildMessage(const TModule& module, int busBuild) {
    return QStringLiteral(
               "Module %1 has build %2 on the bus but build %3 in the project; it was "
               "not transferred.")
        .arg(module.FullCaption(), Hex(busBuild, 4), Hex(module.Build(), 4));
}

TTransferSequence::TTransferSequence(std::vector<TModule*> modules, TTransferMode mode)
    : modules_(std::move(modules)),
      mode_(mode),
      context_(std::make_unique<QObject>()),
      timer_(std::make_unique<QTimer>()) {
    timer_->setInterval(kTickMs);
    QObject::connect(timer_.get(), &QTimer::timeout, context_.get(), [this] {
        // No exception may leave a Qt timer slot.
        try {
            TimerTick();
        } catch (const std::exception& e) {
            qWarning("%s", qUtf8Printable(ErrorText(e)));
        }
    });
    for (TModule* module : modules_) {
        if (module != nullptr)
            module->WatchDestruction(this, [this](TModule* gone) { ModuleDestroyed(gone); });
    }
    // The link is added in Start to each module's manager.
    managerLink_.OnConnectionLost = [this](TKalmor*) {
        if (Running()) Halt(TSequenceEnd::seConnectionLost);
    };
}

TTransferSequence::~TTransferSequence() {
    TModule* module = Current();
    // Destroyed mid-check or mid-transfer: the engine is stopped and a backup leaves the module as
    // it was before.
    if (module != nullptr && (state_ == TState::Checking || state_ == TState::Transferring)) {
        if (state_ == TState::Transferring) module->StopTransfer();
        if (mode_ == TTransferMode::tmBackup) RestoreRead();
    }
    DetachEngine();
    ReleaseClaim();
    for (TModule* module : modules_) {
        if (module != nullptr) module->UnwatchDestruction(this);
    }
}

TModule* TTransferSequence::Current() const {
    return index_ >= 0 && index_ < Count() ? modules_[static_cast<size_t>(index_)] : nullptr;
}

// Later, from the event loop; dropped when the run moved on meanwhile or the sequence is gone.
void TTransferSequence::Post(std::function<void()> call) {
    const int generation = generation_;
    QMetaObject::invokeMethod(
        context_.get(),
        [this, generation, call = std::move(call)] {
            if (generation != generation_) return;
            try {
                call();
            } catch (const std::exception& e) {
                qWarning("%s", qUtf8Printable(ErrorText(e)));
            }
        },
        Qt::QueuedConnection);
}

// Runs an event handler; false when the handler freed the sequence or moved it on.
template <typename Body>
bool TTransferSequence::Raise(Body&& body) {
    // The weak copy is tested first, so after a handler freed the sequence, generation_ is never
    // read.
    const std::weak_ptr<int> alive = alive_;
    const int generation = generation_;
    body();
    return !alive.expired() && generation_ == generation;
}

void TTransferSequence::Start() {
    // A running sequence ignores Start.
    if (Running()) return;
    index_ = 0;
    unfinished_ = nullptr;
    for (TModule* module : modules_) {
        if (module != nullptr && module->Kalmor() != nullptr)
            module->Kalmor()->AddLink(&managerLink_);
    }
    state_ = TState::Starting;
    ++generation_;
    // The first module starts from the event loop, not inside Start.
    Post([this] { StartModule(); });
}

void TTransferSequence::StartModule() {
    while (index_ < Count() && Current() == nullptr) ++index_;
    TModule* module = Current();
    if (module == nullptr) {
        Finish(TSequenceEnd::seCompleted);
        return;
    }
    // A fresh generation makes answers and posts of an earlier attempt on the same module stale.
    ++generation_;
    state_ = TState::Checking;
    // These copies are what RestoreRead puts back when a backup does not finish.
    savedMemory_ = module->Memory();
    savedBuild_ = module->Build();
    adopted_ = false;
    silentSeconds_ = 0;
    answered_ = false;
    TKalmor* manager = module->Kalmor();
    // Without a connection every module would only sit out its time-out.
    if (manager != nullptr && !manager->Connected()) {
        Halt(TSequenceEnd::seConnectionLost);
        return;
    }
    // Raise returns false when OnModuleStarted freed the sequence or moved it on, so nothing below
    // may run.
    if (OnModuleStarted && !Raise([&] { OnModuleStarted(module, index_, Count()); })) return;
    if (manager == nullptr) {
        Fail(TTransferFailure::tfError,
             QStringLiteral("Module %1 belongs to no project; it was not transferred.")
                 .arg(module->FullCaption()));
        return;
    }
    claimedBy_ = manager;
    // If the manager is freed, the claim is simply forgotten.
    manager->WatchDestruction(this, [this] { claimedBy_ = nullptr; });
    const int generation = generation_;
    manager->ClaimModuleType(module->Address(), this, [this, generation](const TPacket& answer) {
        // The first answer counts; a repeated one is only kept from the detection.
        if (generation != generation_ || answered_) return;
        answered_ = true;
        // The posted call runs after this handler returns, so it works on its own copy.
        TPacket copy = answer.Clone();
        Post([this, copy = std::move(copy)] { Checked(copy); });
    });
    timer_->start();
    SendCheck();
}

void TTransferSequence::SendCheck() {
    try {
        // claimedBy_ is the current module's manager, set by StartModule before the first check is
        // sent.
        claimedBy_->RequestModuleType(Current()->Address());
    } catch (const std::exception& e) {
        Fail(TTransferFailure::tfError, ErrorText(e));
    }
}

void TTransferSequence::Checked(const TPacket& answer) {
    // An answer posted before a failure or a stop finds another state and is dropped.
    if (state_ != TState::Checking) return;
    ReleaseClaim();
    TTransferFailure failure = TTransferFailure::tfNoAnswer;
    const QString refusal = CheckAnswer(answer, failure);
    if (!refusal.isEmpty()) {
        Fail(failure, refusal);
        return;
    }
    BeginTransfer();
}

// Reads the answer as the module's family reads a scan answer; a refusal text, or nothing.
QString TTransferSequence::CheckAnswer(const TPacket& answer, TTransferFailure& failure) {
    TModule* module = Current();
    const std::optional<std::uint8_t> code = PacketData(answer, 1);
    const std::optional<TModuleType> type = code ? ModuleTypeFromCode(*code) : std::nullopt;
    // A module of the project's type decodes the answer the way a scan does; a mismatched or
    // unknown type builds nothing.
    std::unique_ptr<TModule> onBus =
        type && *type == module->TypeId() ? CreateModuleOfType(*type) : nullptr;
    if (!onBus) {
        failure = TTransferFailure::tfWrongType;
        return WrongTypeMessage(*module, answer);
    }
    onBus->SetAddress(module->Address());
    onBus->HandlePacket(answer);
    if (onBus->Build() == module->Build()) return QString();
    if (!adoptBuild_) {
        failure = TTransferFailure::tfWrongBuild;
        return WrongBuildMessage(*module, onBus->Build());
    }
    // With adoptBuild_ the project takes the bus build; adopted_ lets RestoreRead undo it when a
    // backup does not finish.
    module->SetBuild(onBus->Build());
    adopted_ = true;
    return QString();
}

void TTransferSequence::BeginTransfer() {
    TModule* module = Current();
    state_ = TState::Transferring;
    silentSeconds_ = 0;
    const bool write = mode_ == TTransferMode::tmRestore;
    // A restore first encodes the project into the memory image; a failed encode reports the
    // manager's or module's last error.
    if (write && !module->EncodeMemory()) {
        Fail(TTransferFailure::tfEncode, LastReport(*module));
        return;
    }
    // An adopted build's image has another layout than the snapshot: all of it goes.
    module->SetIntelligentTransfer(intelligentTransfer_ && !adopted_);
    AttachEngine(module);
    // While starting_ is set, the engine callbacks only note what happened, since the start may
    // call them before returning.
    starting_ = true;
    pendingProgress_ = -1;
    pendingComplete_ = pendingTimeout_ = false;
    try {
        if (write)
            module->WriteMemory();
        else
            module->ReadMemory();
    } catch (const std::exception& e) {
        starting_ = false;
        DetachEngine();
        Fail(TTransferFailure::tfError, ErrorText(e));
        return;
    }
    starting_ = false;
    // What the engine did inside the start is told from the event loop.
    if (pendingProgress_ >= 0 || pendingComplete_ || pendingTimeout_) {
        Post([this, progress = pendingProgress_, complete = pendingComplete_,
              timeout = pendingTimeout_] {
            if (progress >= 0) EngineProgress(progress);
            if (complete) EngineComplete();
            if (timeout) EngineTimeout();
        });
    }
}

void TTransferSequence::AttachEngine(TModule* module) {
    attached_ = module;
    // The module's own handlers are moved out here and restored by DetachEngine.
    saved_ = {std::move(module->OnTransfer), std::move(module->OnTransferComplete),
              std::move(module->OnTransferTimeout), std::move(module->OnError)};
    engineError_.clear();
    module->OnTransfer = [this](TModule*, TTransferMode, int address) {
        silentSeconds_ = 0;
        if (starting_)
            pendingProgress_ = address;
        else
            EngineProgress(address);
    };
    module->OnTransferComplete = [this](TModule*) {
        if (starting_)
            pendingComplete_ = true;
        else
            EngineComplete();
    };
    module->OnTransferTimeout = [this](TModule*) {
        if (starting_)
            pendingTimeout_ = true;
        else
            EngineTimeout();
    };
    // The engine's error is only remembered; EngineTimeout reports it instead of a plain
    // no-answer.
    module->OnError = [this](const QString& message) { engineError_ = message; };
}

void TTransferSequence::DetachEngine() {
    if (attached_ == nullptr) return;
    attached_->OnTransfer = std::move(saved_.onTransfer);
    attached_->OnTransferComplete = std::move(saved_.onComplete);
    attached_->OnTransferTimeout = std::move(saved_.onTimeout);
    attached_->OnError = std::move(saved_.onError);
    saved_ = {};
    attached_ = nullptr;
}

void TTransferSequence::EngineProgress(int address) {
    if (state_ != TState::Transferring) return;
    if (OnProgress) OnProgress(Current(), mode_, address);
}

void TTransferSequence::EngineComplete() {
    if (state_ != TState::Transferring) return;
    DetachEngine();
    timer_->stop();
    Completed();
}

void TTransferSequence::EngineTimeout() {
    if (state_ != TState::Transferring) return;
    DetachEngine();
    if (engineError_.isEmpty())
        Fail(TTransferFailure::tfNoAnswer,
             QStringLiteral("Module %1 did not answer.").arg(Current()->FullCaption()));
    else
        Fail(TTransferFailure::tfError, engineError_);
}

void TTransferSequence::Completed() {
    TModule* module = Current();
    int unconfirmed = 0;
    if (mode_ == TTransferMode::tmBackup) {
        module->TakeSnapshot();  // the snapshot is in the project file: the module changed
    } else {
        // The write snapshot, never the plain one: a byte no echo confirmed must stay changed.
        unconfirmed = static_cast<int>(module->UnconfirmedBytes().size());
        module->TakeWriteSnapshot();
        try {
            // After a restore, the module is sent its settings; a throw there fails the module
            // after its memory was written.
            module->SendSettings();
        } catch (const std::exception& e) {
            Fail(TTransferFailure::tfError, ErrorText(e));
            return;
        }
    }
    // Starting marks the module as done, so a Halt from OnModuleDone only posts Finish and stops
    // nothing.
    state_ = TState::Starting;
    if (OnModuleDone && !Raise([&] { OnModuleDone(module, unconfirmed); })) return;
    Next();
}

void TTransferSequence::Fail(TTransferFailure failure, const QString& message) {
    TModule* module = Current();
    timer_->stop();
    ReleaseClaim();
    DetachEngine();
    if (mode_ == TTransferMode::tmBackup) RestoreRead();
    state_ = TState::Failed;
    failure_ = failure;
    // The generation bump drops any pending answer or posted engine event of the failed attempt.
    ++generation_;
    if (OnModuleFailed) OnModuleFailed(module, failure, message);
}

// A read that did not complete leaves the module as it was before it started.
void TTransferSequence::RestoreRead() {
    TModule* module = Current();
    if (module == nullptr) return;
    if (adopted_) module->SetBuild(savedBuild_);
    module->Memory() = savedMemory_;
    adopted_ = false;
}

void TTransferSequence::Next() {
    ++index_;
    ++generation_;
    state_ = TState::Starting;
    Post([this] { StartModule(); });
}

void TTransferSequence::Retry() {
    if (state_ != TState::Failed) return;
    // A failure that IsRefusal accepts is not retried; the sequence moves on to the next module
    // instead.
    if (IsRefusal(failure_)) {
        Skip();
        return;
    }
    ++generation_;
    state_ = TState::Starting;
    Post([this] { StartModule(); });
}

void TTransferSequence::Skip() {
    if (state_ == TState::Failed) Next();
}

void TTransferSequence::Cancel() {
    // Cancel acts only in Failed; a running sequence ends through Stop.
    if (state_ != TState::Failed) return;
    ++generation_;
    state_ = TState::Starting;
    Post([this] { Finish(TSequenceEnd::seCancelled); });
}

void TTransferSequence::Stop() {
    if (Running()) Halt(TSequenceEnd::seStopped);
}

void TTransferSequence::Halt(TSequenceEnd end) {
    TModule* module = Current();
    if (module != nullptr && (state_ == TState::Checking || state_ == TState::Transferring)) {
        if (state_ == TState::Transferring) module->StopTransfer();
        DetachEngine();
        ReleaseClaim();
        if (mode_ == TTransferMode::tmBackup) RestoreRead();
        // unfinished_ records the module cut off mid-check or mid-transfer.
        unfinished_ = module;
    }
    timer_->stop();
    ++generation_;
    state_ = TState::Starting;
    // Finish and OnFinished run later, from the event loop.
    Post([this, end] { Finish(end); });
}

void TTransferSequence::Finish(TSequenceEnd end) {
    timer_->stop();
    state_ = TState::Idle;
    ++generation_;
    if (OnFinished) OnFinished(end);
}

void TTransferSequence::TimerTick() {
    if (state_ != TState::Checking && state_ != TState::Transferring) return;
    ++silentSeconds_;
    // A silenceLimitMs_ of 0 sets no limit. Example: 3000 makes overLimit true on the third silent
    // tick.
    const bool overLimit = silenceLimitMs_ > 0 && silentSeconds_ * kTickMs >= silenceLimitMs_;
    // During a transfer only the limit ends the wait; otherwise the engine's own timeout decides.
    if (state_ == TState::Transferring) {
        if (!overLimit) return;
        Current()->StopTransfer();
        EngineTimeout();
        return;
    }
    // Without a limit, ticks one to five resend the check, and the sixth silent tick fails the
    // module.
    if (overLimit || silentSeconds_ > kMaxSilentTicks) {
        Fail(TTransferFailure::tfNoAnswer,
             QStringLiteral("Module %1 did not answer.").arg(Current()->FullCaption()));
        return;
    }
    SendCheck();
}

void TTransferSequence::ModuleDestroyed(TModule* module) {
    // Whether the freed module is the current one is decided before modules_ is changed, as
    // Current then returns null.
    const bool current = module == Current() && state_ != TState::Idle;
    if (module == attached_) attached_ = nullptr;  // its handlers go with it
    if (module == unfinished_) unfinished_ = nullptr;
    for (TModule*& item : modules_) {
        if (item == module) item = nullptr;
    }
    if (!current) return;
    timer_->stop();
    ReleaseClaim();
    // In Starting a StartModule is already posted, and it skips the null entry by itself.
    if (state_ != TState::Starting) Next();
}

void TTransferSequence::ReleaseClaim() {
    if (claimedBy_ == nullptr) return;
    claimedBy_->ReleaseModuleType(this);
    claimedBy_->UnwatchDestruction(this);
    claimedBy_ = nullptr;
}

}  // namespace kalmor
