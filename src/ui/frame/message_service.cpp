/*
 * Puts every blocking interaction behind a replaceable service. The free functions reach whatever
 * Messages() returns: the installed service when one is set, otherwise a single
 * TDialogMessageService built on first use. The real service creates each window on the stack or
 * in a unique_ptr, parents it to the active window and runs it modally, so nothing outlives the
 * call. Message boxes pass every text through ShownText and make their labels plain. File dialogs
 * share their setup in Prepare and their result in Run, and QtFileFilter turns the request's
 * pair-style filter into Qt's form.
 */
#include "ui/frame/message_service.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QFileDialog>
#include <QLabel>
#include <QPrintDialog>
#include <QStringList>

#include "ui/shared/plain_text.h"
#include "version.h"

namespace kalmor {

namespace {

// Not owned; set and cleared only by InstallMessageService.
TMessageService* installed = nullptr;

QMessageBox::Icon IconOf(TMessageStyle style) {
    switch (style) {
        case TMessageStyle::msError:
            return QMessageBox::Critical;
        case TMessageStyle::msWarning:
            return QMessageBox::Warning;
        case TMessageStyle::msInformation:
            return QMessageBox::Information;
        case TMessageStyle::msConfirmation:
            return QMessageBox::Question;
    }
    // Reached only for a value outside the listed enumerators, since each named style returns
    // above.
    return QMessageBox::NoIcon;
}

void Prepare(QFileDialog& dialog, const TFileDialogRequest& request) {
    dialog.setWindowTitle(request.title);
    dialog.setNameFilter(QtFileFilter(request.filter));
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.setDirectory(request.folder);
    // An empty proposed name leaves the dialog's own selection in the folder.
    if (!request.proposedName.isEmpty()) dialog.selectFile(request.proposedName);
}

QString Run(QFileDialog& dialog) {
    // Cancel and an accepted dialog with no selection both give an empty path, which callers read
    // as Cancel; otherwise only the first selected file counts.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
    return dialog.selectedFiles().constFirst();
}

}  // namespace

QMessageBox::StandardButton TDialogMessageService::Message(
    TMessageStyle style, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, const QString& detail,
    QMessageBox::StandardButton defaultButton) {
    const std::unique_ptr<QMessageBox> box =
        MakeBox(style, title, text, buttons, detail, QApplication::activeWindow(), defaultButton);
    // exec returns the clicked standard button as an int; when QApplication::activeWindow() is
    // null the box is shown without a parent.
    return static_cast<QMessageBox::StandardButton>(box->exec());
}

std::unique_ptr<QMessageBox> TDialogMessageService::MakeBox(
    TMessageStyle style, const QString& title, const QString& text,
    QMessageBox::StandardButtons buttons, const QString& detail, QWidget* parent,
    QMessageBox::StandardButton defaultButton) {
    auto box = std::make_unique<QMessageBox>(IconOf(style), ShownText(title), ShownText(text),
                                             buttons, parent);
    box->setTextFormat(Qt::PlainText);
    // NoButton keeps Qt's own choice of default.
    if (defaultButton != QMessageBox::NoButton) box->setDefaultButton(defaultButton);
    if (!detail.isEmpty()) box->setInformativeText(ShownText(detail));
    // The detail's label takes no format of its own: every label of the box is made plain.
    for (QLabel* label : box->findChildren<QLabel*>()) MakePlain(*label);
    return box;
}

QString TDialogMessageService::OpenFileName(const TFileDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // mustExist limits the pick to an existing file; otherwise any typed name is returned, even
    // one not on disk.
    dialog.setFileMode(request.mustExist ? QFileDialog::ExistingFile : QFileDialog::AnyFile);
    return Run(dialog);
}

QString TDialogMessageService::SaveFileName(const TFileDialogRequest& request) {
    QFileDialog dialog(QApplication::activeWindow());
    Prepare(dialog, request);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // The option is inverted: confirmOverwrite false sets DontConfirmOverwrite, so Qt asks before
    // replacing only when the request wants it.
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    return Run(dialog);
}

bool TDialogMessageService::PrintDialog(QPrinter& printer) {
    QPrintDialog dialog(&printer, QApplication::activeWindow());
    return dialog.exec() == QDialog::Accepted;
}

void TDialogMessageService::OpenLink(const QUrl& url) {
    QDesktopServices::openUrl(url);
}

int TDialogMessageService::ExecDialog(QDialog& dialog) {
    return dialog.exec();
}

TMessageService& Messages() {
    static TDialogMessageService real;
    // An installed service wins on every call; the real one is built on the first call either way
    // and lives until program exit.
    return installed != nullptr ? *installed : real;
}

void InstallMessageService(TMessageService* service) {
    // Only the pointer is stored, so the installed service must stay alive until it is replaced or
    // cleared.
    installed = service;
}

QString MessageTitle() {
    return QString::fromUtf8(kProductName);
}

void ShowError(const QString& text, const QString& detail) {
    // The result is dropped: with Ok as the only button there is nothing to choose.
    Messages().Message(TMessageStyle::msError, MessageTitle(), text, QMessageBox::Ok, detail);
}

void ShowWarning(const QString& text) {
    Messages().Message(TMessageStyle::msWarning, MessageTitle(), text, QMessageBox::Ok, {});
}

void ShowInformation(const QString& text) {
    Messages().Message(TMessageStyle::msInformation, MessageTitle(), text, QMessageBox::Ok, {});
}

QMessageBox::StandardButton Ask(const QString& text, QMessageBox::StandardButtons buttons,
                                TMessageStyle style, QMessageBox::StandardButton defaultButton,
                                const QString& detail) {
    return Messages().Message(style, MessageTitle(), text, buttons, detail, defaultButton);
}

QString QtFileFilter(const QString& pairs) {
    const QStringList parts = pairs.split(QLatin1Char('|'));
    QStringList filters;
    // Pairs are read two at a time; a trailing description with no patterns is dropped, and an
    // empty text gives an empty filter.
    for (int i = 0; i + 1 < parts.size(); i += 2) {
        QString description = parts[i];
        // The description repeats the patterns in brackets; Qt reads them from there.
        const int bracket = description.lastIndexOf(QLatin1String(" ("));
        if (bracket >= 0) description.truncate(bracket);
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        // For example "Text (*.txt)|*.txt;*.log" gives the description "Text" and the patterns
        // "*.txt *.log", so the entry "Text (*.txt *.log)".
        filters << QStringLiteral("%1 (%2)").arg(description, patterns);
    }
    return filters.join(QLatin1String(";;"));
}

}  // namespace kalmor
