#pragma once

#include <functional>

#include <QStringList>
#include <QWidget>

class QLineEdit;
class QPlainTextEdit;

namespace kalmor {

class TCustomer;
class TProject;

// The "Project" page: name and comments of the project, the installer's and the customer's
// contact data. It holds copies; Show fills it from the project and Commit writes it back.
class TProjectPage : public QWidget {
    Q_OBJECT
public:
    explicit TProjectPage(QWidget* parent = nullptr);

    void Show(const TProject& project);
    void Commit(TProject& project) const;

    // A text was changed by the user.
    std::function<void()> OnEdited;

private:
    struct TContactEdits {
        QLineEdit* name;
        QLineEdit* address;
        QLineEdit* city;
        QLineEdit* phone;
        QLineEdit* fax;
        QLineEdit* zip;
        QLineEdit* email;
    };

    // names: the edits' object names in the order of TContactEdits.
    QWidget* MakeContactGroup(const QString& title, TContactEdits& edits, const QStringList& names);
    QLineEdit* MakeEdit(const QString& name);
    static void ShowContact(const TContactEdits& edits, const TCustomer& contact);
    static void CommitContact(const TContactEdits& edits, TCustomer& contact);

    QLineEdit* name_;
    QPlainTextEdit* comments_;
    TContactEdits installer_{};
    TContactEdits customer_{};
    bool filling_ = false;
};

}  // namespace kalmor
