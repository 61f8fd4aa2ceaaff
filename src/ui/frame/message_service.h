#pragma once

#include <memory>

#include <QMessageBox>
#include <QString>
#include <QUrl>

class QDialog;
class QPrinter;
class QWidget;

namespace kalmor {

enum class TMessageStyle { msError, msWarning, msInformation, msConfirmation };

// What a file dialog is asked for. The filter is written as pairs "Description|*.a;*.b|...".
struct TFileDialogRequest {
    QString title;
    QString filter;
    QString defaultSuffix;  // without the dot
    QString folder;
    QString proposedName;
    bool mustExist = false;
    bool confirmOverwrite = false;
};

// Everything that would block the program on a person: message boxes, file and print dialogs,
// the web browser and our own modal dialogs. Windows go through Messages() only, so tests can
// answer in their place.
class TMessageService {
public:
    virtual ~TMessageService() = default;

    // Shows a box with the program's title; returns the button chosen. Enter presses the
    // default button (none: the box's own choice).
    virtual QMessageBox::StandardButton Message(
        TMessageStyle style, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, const QString& detail,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) = 0;
    // The chosen file, or an empty text on Cancel.
    virtual QString OpenFileName(const TFileDialogRequest& request) = 0;
    virtual QString SaveFileName(const TFileDialogRequest& request) = 0;
    // True when the user confirmed the printer.
    virtual bool PrintDialog(QPrinter& printer) = 0;
    virtual void OpenLink(const QUrl& url) = 0;
    // Runs one of our dialogs modally; its result code.
    virtual int ExecDialog(QDialog& dialog) = 0;
};

// The real dialogs, parented to the active window.
class TDialogMessageService : public TMessageService {
public:
    // The box Message shows: every text in it plain, none of it markup or a link.
    static std::unique_ptr<QMessageBox> MakeBox(
        TMessageStyle style, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, const QString& detail, QWidget* parent,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton);
    QMessageBox::StandardButton Message(
        TMessageStyle style, const QString& title, const QString& text,
        QMessageBox::StandardButtons buttons, const QString& detail,
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton) override;
    QString OpenFileName(const TFileDialogRequest& request) override;
    QString SaveFileName(const TFileDialogRequest& request) override;
    bool PrintDialog(QPrinter& printer) override;
    void OpenLink(const QUrl& url) override;
    int ExecDialog(QDialog& dialog) override;
};

// The service in use: the real dialogs unless one was installed. Installing null goes back to
// the real dialogs; the caller keeps ownership of what it installs.
TMessageService& Messages();
void InstallMessageService(TMessageService* service);

// The title every box of the program carries.
QString MessageTitle();

// The usual boxes, each with the title above. "\n" breaks a line.
void ShowError(const QString& text, const QString& detail = {});
void ShowWarning(const QString& text);
void ShowInformation(const QString& text);
// A question; most of the program's questions come in an information box. A question whose
// yes destroys work takes No as its default.
QMessageBox::StandardButton Ask(const QString& text, QMessageBox::StandardButtons buttons,
                                TMessageStyle style = TMessageStyle::msInformation,
                                QMessageBox::StandardButton defaultButton = QMessageBox::NoButton,
                                const QString& detail = {});

// "Description|*.a;*.b|All|*.*" as Qt's "Description (*.a *.b);;All (*.*)".
QString QtFileFilter(const QString& pairs);

}  // namespace kalmor
