#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QString>

#include "model/kalmor.h"
#include "model/module.h"
#include "model/module_memory.h"

class QObject;
class QTimer;

namespace kalmor {

// Why a module of a sequence failed.
enum class TTransferFailure {
    tfNoAnswer,    // the module stayed silent
    tfError,       // a send, an encode or the settings failed
    tfWrongType,   // the bus holds another model at the address
    tfWrongBuild,  // the bus holds another build, and adopting it was not allowed
    tfEncode       // the settings did not fit the image; the encode has reported why
};

// A refused module is never retried: transferring it would do harm, not fail again.
inline bool IsRefusal(TTransferFailure failure) {
    return failure == TTransferFailure::tfWrongType || failure == TTransferFailure::tfWrongBuild ||
           failure == TTransferFailure::tfEncode;
}

enum class TSequenceEnd {
    seCompleted,
    seCancelled,
    seStopped,
    seConnectionLost  // the transport went away by itself: ended as by Stop
};

// Reads or writes a list of modules one after the other from the event loop, never blocking it.
// Before each module it asks the bus what sits at the address: a module read or written with
// another model's or build's layout loses its tables. A completed read or write takes the
// snapshot; a read that does not complete gets its image (and build) back, a write that does not
// complete keeps the old snapshot, so the next changed-only write sends those bytes again.
// A connection that the transport loses ends the run at once, as Stop does: nothing can reach
// the remaining modules, and each would only sit out its own time-out. A module that comes up
// with no connection ends it the same way (seConnectionLost).
//
// Events never run inside Start or inside the call that starts a module: each module starts from
// a queued call. A handler may Stop, Cancel or destroy the sequence. While a module runs, its
// engine events belong to the sequence; they are given back afterwards.
class TTransferSequence {
public:
    // The modules are not owned; one freed on the way is passed over.
    TTransferSequence(std::vector<TModule*> modules, TTransferMode mode);
    TTransferSequence(const TTransferSequence&) = delete;
    TTransferSequence& operator=(const TTransferSequence&) = delete;
    ~TTransferSequence();

    void SetIntelligentTransfer(bool value) { intelligentTransfer_ = value; }
    // Lets a module take the build the bus reports instead of refusing it.
    void SetAdoptBuild(bool value) { adoptBuild_ = value; }
    // A module without progress for this long fails as on a time-out; 0 leaves it to the engine.
    void SetSilenceLimit(int ms) { silenceLimitMs_ = ms; }

    TTransferMode Mode() const { return mode_; }
    int Count() const { return static_cast<int>(modules_.size()); }
    // 0-based position of the module being handled.
    int Position() const { return index_; }
    bool Running() const { return state_ != TState::Idle; }

    void Start();
    // After OnModuleFailed: the module starts over from its check (a refused one is skipped), is
    // left as it is, or the run ends with the modules after it untouched.
    void Retry();
    void Skip();
    void Cancel();
    // Ends the run at once: a running transfer stops and leaves no snapshot; a read's image and
    // build are given back.
    void Stop();
    // The module that was being checked or transferred when Stop or a lost connection ended the
    // run; null when the run ended between modules, or ended otherwise.
    TModule* Unfinished() const { return unfinished_; }

    // The one-second tick of the type check and the silence limit; public so tests drive time.
    void TimerTick();

    std::function<void(TModule* module, int position, int count)> OnModuleStarted;
    std::function<void(TModule* module, TTransferMode mode, int address)> OnProgress;
    std::function<void(TModule* module, int unconfirmed)> OnModuleDone;
    std::function<void(TModule* module, TTransferFailure failure, const QString& message)>
        OnModuleFailed;
    std::function<void(TSequenceEnd end)> OnFinished;

private:
    enum class TState { Idle, Starting, Checking, Transferring, Failed };
    struct TEngineHandlers {
        TTransferEvent onTransfer;
        TModuleEvent onComplete;
        TModuleEvent onTimeout;
        std::function<void(const QString&)> onError;
    };

    TModule* Current() const;
    void Post(std::function<void()> call);
    template <typename Body>
    bool Raise(Body&& body);

    void StartModule();
    void SendCheck();
    void Checked(const TPacket& answer);
    QString CheckAnswer(const TPacket& answer, TTransferFailure& failure);
    void BeginTransfer();
    void AttachEngine(TModule* module);
    void DetachEngine();
    void EngineProgress(int address);
    void EngineComplete();
    void EngineTimeout();
    void Completed();
    void Fail(TTransferFailure failure, const QString& message);
    void RestoreRead();
    void EndModule();
    void Next();
    void Finish(TSequenceEnd end);
    void Halt(TSequenceEnd end);
    void ModuleDestroyed(TModule* module);
    void ReleaseClaim();

    std::vector<TModule*> modules_;
    TTransferMode mode_;
    bool intelligentTransfer_ = false;
    bool adoptBuild_ = false;
    int silenceLimitMs_ = 0;

    TState state_ = TState::Idle;
    int index_ = 0;
    int generation_ = 0;  // changes whenever a module starts or the run ends
    TTransferFailure failure_ = TTransferFailure::tfNoAnswer;
    int silentSeconds_ = 0;
    bool answered_ = false;
    TKalmor* claimedBy_ = nullptr;
    bool adopted_ = false;
    bool starting_ = false;  // inside ReadMemory/WriteMemory: engine events wait
    int pendingProgress_ = -1;
    bool pendingComplete_ = false;
    bool pendingTimeout_ = false;
    QString engineError_;
    TModuleMemory savedMemory_;
    int savedBuild_ = 0;
    TEngineHandlers saved_;
    TModule* attached_ = nullptr;
    TModule* unfinished_ = nullptr;
    TKalmorLink managerLink_;  // hears a lost connection on the modules' managers

    std::unique_ptr<QObject> context_;
    std::unique_ptr<QTimer> timer_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

// The refusal texts of the check.
QString WrongTypeMessage(const TModule& module, const TPacket& answer);
QString WrongBuildMessage(const TModule& module, int busBuild);

}  // namespace kalmor
