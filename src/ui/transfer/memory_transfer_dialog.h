#pragma once

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QElapsedTimer>
#include <QString>

#include "model/module.h"
#include "model/modules.h"
#include "ui/transfer/task_dialog.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace kalmor {

class TTransferSequence;
enum class TSequenceEnd;
enum class TTransferFailure;

// Reads or writes a list of modules one after the other, showing which module is on the way and
// how far it got, and asks the user what to do with a module that fails. The sequencing itself
// is the core's transfer sequence; this window only shows its events and passes on the answers.
//
// The caller fills Modules, sets Mode and IntelligentTransfer and shows the window modally. It
// closes with Accepted when the run went through every module (a skipped one counts as handled),
// and with Rejected when it was cancelled, stopped or had nothing to do. Whatever a module did
// not finish is left as a line in its project's Errors. A lost connection (or none at the start)
// ends the run with one message that counts the modules left.
class TMemoryTransferDialog : public TTaskDialog {
    Q_OBJECT
public:
    static constexpr int kGaugeIntervalMs = 40;
    static constexpr int kWidth = 480;

    explicit TMemoryTransferDialog(QWidget* parent = nullptr);
    ~TMemoryTransferDialog() override;

    // The modules to transfer, in order. The list only refers to them: they stay the project's.
    TModules& Modules() { return modules_; }
    const TModules& Modules() const { return modules_; }

    TTransferMode Mode() const { return mode_; }
    void SetMode(TTransferMode mode);
    // Writes only what differs from the snapshot; reading ignores it.
    bool IntelligentTransfer() const { return intelligentTransfer_; }
    void SetIntelligentTransfer(bool value) { intelligentTransfer_ = value; }
    // 0-based position in Modules of the module being transferred.
    int Task() const { return task_; }

    // The run under way; null before it started. Public so tests can drive its ticks.
    TTransferSequence* Sequence() const { return sequence_.get(); }
    // Moves the gauge to the latest progress; the gauge timer's tick, public so tests drive it.
    void GaugeTick();

    // After each module that completed.
    std::function<void(TMemoryTransferDialog* sender, TModule* module)> OnTransferComplete;

    // Esc and the Cancel button stop the run; the window closes once it has ended.
    void reject() override;
    // Closing from outside while the run goes on stops it first.
    void done(int result) override;

protected:
    void Execute() override;

private:
    enum class TOutcome { Pending, Completed, Refused };
    struct TEntry {
        TModule* module;  // null once freed
        TOutcome outcome = TOutcome::Pending;
    };

    void ModuleStarted(TModule* module, int position, int count);
    void ShowSummary();
    void ModuleDone(TModule* module, int unconfirmed);
    void ModuleFailed(TModule* module, TTransferFailure failure, const QString& message);
    void AskRetry(TModule* module, TTransferFailure failure, const QString& message);
    void Finished(TSequenceEnd end);
    // Leaves a line for each module not handled; how many.
    int ReportUnfinished();
    void ShowMode();
    static void Report(TModule* module, const QString& line);

    TModules modules_;
    TTransferMode mode_ = TTransferMode::tmBackup;
    bool intelligentTransfer_ = false;
    int task_ = 0;

    std::vector<TEntry> entries_;
    bool questionPending_ = false;
    bool anyStarted_ = false;
    bool reported_ = false;
    std::unique_ptr<TTransferSequence> sequence_;

    QLabel* imgRead_;
    QLabel* imgWrite_;
    QLabel* lblModule_;
    QLabel* lblType_;
    QLabel* lblAddress_;
    QLabel* lblBuild_;
    QLabel* lblMemorySize_;
    QLabel* lblMessage_;
    QProgressBar* pbProgress_;
    QPushButton* btnCancel_;
    // A progress bar repaints at once on every visible step: over a fast bus that is thousands of
    // paints a module, so the gauge follows the progress at a fixed pace instead.
    QTimer* gaugeTimer_;
    int pendingProgress_ = -1;
    // What the window shows of a module, waiting for its turn on the screen.
    struct TSummary {
        QString message;
        std::array<QString, 5> values;  // module, type, address, build, memory size
        int gaugeMaximum;
    };
    std::optional<TSummary> pendingSummary_;
    QElapsedTimer summaryShown_;
};

}  // namespace kalmor
