#pragma once

#include <deque>
#include <functional>
#include <vector>

#include <QDialog>
#include <QString>

#include "ui/frame/message_service.h"

namespace kalmor {
class THelpWindow;
}

namespace kalmor::test {

// A settings file of its own for the whole test program (the main makes it).
QString TestSettingsFile();

// The help window a window opened for itself (shown or not); null when none.
THelpWindow* ShownHelp(const QWidget& window);
// The topic its help window shows; -1 when it shows none.
int ShownHelpTopic(const QWidget& window);

// One call the program made through the message seam.
struct TRecordedMessage {
    TMessageStyle style;
    QString title;
    QString text;
    QMessageBox::StandardButtons buttons;
    QString detail;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

// Stands in for every box and dialog while it lives: records each call and answers from the
// queues a test fills. A call nobody scripted fails the test at once and is answered with
// Cancel (or nothing), so a test never blocks on a window.
class TScriptedMessages : public TMessageService {
public:
    TScriptedMessages();
    ~TScriptedMessages() override;

    // Answers for the next message boxes, in order.
    void Answer(QMessageBox::StandardButton button) { answers_.push_back(button); }
    // Answers for the next file dialogs (an empty text is Cancel).
    void AnswerFile(const QString& path) { files_.push_back(path); }
    // Plays the next of our dialogs: sets its widgets and returns its result code.
    void PlayDialog(std::function<int(QDialog&)> player) { dialogs_.push_back(std::move(player)); }

    const std::vector<TRecordedMessage>& Calls() const { return calls_; }
    const std::vector<TFileDialogRequest>& FileRequests() const { return fileRequests_; }
    const std::vector<QUrl>& Links() const { return links_; }
    // The text of every message so far, joined by " | " (for failure output).
    QString Texts() const;
    void Clear();
    // Whether every scripted answer was used.
    bool Exhausted() const { return answers_.empty() && files_.empty() && dialogs_.empty(); }

    QMessageBox::StandardButton Message(
        TMessageStyle style, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, const QString& detail,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override;
    QString OpenFileName(const TFileDialogRequest& request) override;
    QString SaveFileName(const TFileDialogRequest& request) override;
    bool PrintDialog(QPrinter& printer) override;
    void OpenLink(const QUrl& url) override;
    int ExecDialog(QDialog& dialog) override;

private:
    QString NextFile(const TFileDialogRequest& request);

    std::deque<QMessageBox::StandardButton> answers_;
    std::deque<QString> files_;
    std::deque<std::function<int(QDialog&)>> dialogs_;
    std::vector<TRecordedMessage> calls_;
    std::vector<TFileDialogRequest> fileRequests_;
    std::vector<QUrl> links_;
};

}  // namespace kalmor::test
