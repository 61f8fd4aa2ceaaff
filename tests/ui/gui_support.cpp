/*
 * Helpers shared by the desktop tests: finding the help window a window opened, and
 * TScriptedMessages, which installs itself as the message service on construction and removes
 * itself on destruction, records every box, file dialog, link and dialog the program asks for, and
 * answers each from FIFO queues the test fills beforehand. Anything asked for without a queued
 * answer adds a test failure and gets a refusing answer instead of blocking.
 */
#include "ui/gui_support.h"

#include <gtest/gtest.h>

#include <QStringList>

#include "ui/frame/help_window.h"

namespace kalmor::test {

THelpWindow* ShownHelp(const QWidget& window) {
    // Only direct children of the top-level window are searched, so a help window opened deeper in
    // the widget tree is not found.
    return window.window()->findChild<THelpWindow*>(QString(), Qt::FindDirectChildrenOnly);
}

int ShownHelpTopic(const QWidget& window) {
    const THelpWindow* help = ShownHelp(window);
    // -1 both when there is no help window and when it exists but is hidden.
    return help != nullptr && help->isVisible() ? help->CurrentTopic() : -1;
}

TScriptedMessages::TScriptedMessages() {
    InstallMessageService(this);
}

TScriptedMessages::~TScriptedMessages() {
    InstallMessageService(nullptr);
}

QString TScriptedMessages::Texts() const {
    QStringList texts;
    for (const TRecordedMessage& call : calls_) texts << call.text;
    return texts.join(QLatin1String(" | "));
}

// Clears the records only; answers already queued stay queued.
void TScriptedMessages::Clear() {
    calls_.clear();
    fileRequests_.clear();
    links_.clear();
}

QMessageBox::StandardButton TScriptedMessages::Message(TMessageStyle style, const QString& title,
                                                       const QString& text,
                                                       QMessageBox::StandardButtons buttons,
                                                       const QString& detail,
                                                       QMessageBox::StandardButton defaultButton) {
    calls_.push_back({style, title, text, buttons, detail, defaultButton});
    if (answers_.empty()) {
        ADD_FAILURE() << "unexpected message box: " << text.toStdString() << " / "
                      << detail.toStdString();
        // An unscripted box is answered with Cancel when Cancel is offered, otherwise with
        // NoButton.
        return buttons.testFlag(QMessageBox::Cancel) ? QMessageBox::Cancel : QMessageBox::NoButton;
    }
    const QMessageBox::StandardButton answer = answers_.front();
    answers_.pop_front();
    // A scripted answer that the box does not offer is a failure, but it is still returned.
    EXPECT_TRUE(buttons.testFlag(answer))
        << "scripted answer not offered by: " << text.toStdString();
    return answer;
}

QString TScriptedMessages::NextFile(const TFileDialogRequest& request) {
    fileRequests_.push_back(request);
    if (files_.empty()) {
        ADD_FAILURE() << "unexpected file dialog: " << request.title.toStdString();
        // No file queued gives an empty path, which callers take as Cancel.
        return {};
    }
    QString path = files_.front();
    files_.pop_front();
    return path;
}

QString TScriptedMessages::OpenFileName(const TFileDialogRequest& request) {
    return NextFile(request);
}

QString TScriptedMessages::SaveFileName(const TFileDialogRequest& request) {
    return NextFile(request);
}

bool TScriptedMessages::PrintDialog(QPrinter&) {
    ADD_FAILURE() << "unexpected print dialog";
    return false;
}

// The link is only recorded, nothing is opened.
void TScriptedMessages::OpenLink(const QUrl& url) {
    links_.push_back(url);
}

int TScriptedMessages::ExecDialog(QDialog& dialog) {
    if (dialogs_.empty()) {
        ADD_FAILURE() << "unexpected dialog: " << dialog.windowTitle().toStdString();
        return QDialog::Rejected;
    }
    // The player is moved out before it is popped, so it stays alive while it runs.
    std::function<int(QDialog&)> player = std::move(dialogs_.front());
    dialogs_.pop_front();
    return player(dialog);
}

}  // namespace kalmor::test
