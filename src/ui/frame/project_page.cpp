/*
 * Builds the project page's form and moves text between it and a TProject in two explicit steps:
 * Show fills every edit and Commit writes them back. Each filled value is passed through
 * ShownText, and the shown text is kept on the widget as the shownText property. Commit compares
 * against that property and writes the stored original back wherever the user left the text alone.
 * User typing is reported through OnEdited, while the filling_ flag keeps the fill itself from
 * reporting.
 */
#include "ui/frame/project_page.h"

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "project/project.h"
#include "ui/shared/plain_text.h"

namespace kalmor {

namespace {

// The edits of a contact, in the order of TContactEdits, with their labels.
const char* const kContactLabels[] = {
    "Name:", "Address:", "City:", "Phone:", "Fax:", "Zip:", "E-mail:"};

// A value from the file is shown with its hidden characters written out, and goes back only when
// the user changed what was shown: showing the page never alters the project.
const char* const kShownProperty = "shownText";

// The property is reset on every Show, so the comparison always refers to the latest fill.
void ShowValue(QLineEdit& edit, const QString& value) {
    const QString shown = ShownText(value);
    edit.setText(shown);
    edit.setProperty(kShownProperty, shown);
}

QString CommittedValue(const QLineEdit& edit, const QString& stored) {
    // Unchanged text returns the stored value, not the shown one, so a stored value holding a
    // character ShownText writes out comes back as it was; any other text replaces it with the
    // edit's text.
    return edit.text() == edit.property(kShownProperty).toString() ? stored : edit.text();
}

}  // namespace

TProjectPage::TProjectPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabProjectPage"));
    auto* project = new QGroupBox(QStringLiteral("Project"), this);
    auto* projectForm = new QFormLayout(project);
    name_ = MakeEdit(QStringLiteral("txtProjectName"));
    comments_ = new QPlainTextEdit(project);
    comments_->setObjectName(QStringLiteral("txtProjectComments"));
    // Tab moves on to the next field instead of entering a tab character.
    comments_->setTabChangesFocus(true);
    // textChanged also fires for setPlainText in Show, hence the flag; the line edits use
    // textEdited, which Qt emits only for user edits, so they need no flag.
    connect(comments_, &QPlainTextEdit::textChanged, this, [this] {
        // Filling the page is no edit; only the user's typing counts.
        if (!filling_ && OnEdited) OnEdited();
    });
    projectForm->addRow(QStringLiteral("Name:"), name_);
    projectForm->addRow(QStringLiteral("Comments:"), comments_);

    auto* contacts = new QHBoxLayout;
    contacts->addWidget(
        MakeContactGroup(QStringLiteral("Installer"), installer_,
                         {"txtInstName", "txtInstAddress", "txtInstCity", "txtInstPhone",
                          "txtInstFax", "txtInstZip", "txtInstEmail"}));
    contacts->addWidget(MakeContactGroup(QStringLiteral("Customer"), customer_,
                                         {"txtCustName", "txtCustAddress", "txtCustCity",
                                          "txtCustPhone", "txtCustFax", "txtZip", "txtEmail"}));

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(project);
    layout->addLayout(contacts);
    layout->addStretch();
}

QLineEdit* TProjectPage::MakeEdit(const QString& name) {
    auto* edit = new QLineEdit(this);
    edit->setObjectName(name);
    connect(edit, &QLineEdit::textEdited, this, [this] {
        if (OnEdited) OnEdited();
    });
    return edit;
}

QWidget* TProjectPage::MakeContactGroup(const QString& title, TContactEdits& edits,
                                        const QStringList& names) {
    auto* group = new QGroupBox(title, this);
    auto* form = new QFormLayout(group);
    // The pointers follow TContactEdits and kContactLabels, so names must list at most seven
    // object names in that same order.
    QLineEdit** fields[] = {&edits.name, &edits.address, &edits.city, &edits.phone,
                            &edits.fax,  &edits.zip,     &edits.email};
    for (int i = 0; i < names.size(); ++i) {
        *fields[i] = MakeEdit(names[i]);
        form->addRow(QString::fromLatin1(kContactLabels[i]), *fields[i]);
    }
    return group;
}

void TProjectPage::ShowContact(const TContactEdits& edits, const TCustomer& contact) {
    ShowValue(*edits.name, contact.Name());
    ShowValue(*edits.address, contact.Address());
    ShowValue(*edits.city, contact.City());
    ShowValue(*edits.phone, contact.Phone());
    ShowValue(*edits.fax, contact.Fax());
    ShowValue(*edits.zip, contact.Zip());
    ShowValue(*edits.email, contact.Email());
}

void TProjectPage::CommitContact(const TContactEdits& edits, TCustomer& contact) {
    // Every setter is called, and unchanged fields get their own stored value back.
    contact.SetName(CommittedValue(*edits.name, contact.Name()));
    contact.SetAddress(CommittedValue(*edits.address, contact.Address()));
    contact.SetCity(CommittedValue(*edits.city, contact.City()));
    contact.SetPhone(CommittedValue(*edits.phone, contact.Phone()));
    contact.SetFax(CommittedValue(*edits.fax, contact.Fax()));
    contact.SetZip(CommittedValue(*edits.zip, contact.Zip()));
    contact.SetEmail(CommittedValue(*edits.email, contact.Email()));
}

void TProjectPage::Show(const TProject& project) {
    // Set for the whole fill so the textChanged signals caused here are not taken as edits.
    filling_ = true;
    ShowValue(*name_, project.Name());
    const QString comments = ShownText(project.Comments());
    comments_->setPlainText(comments);
    // The comments keep their shown text the same way as the line edits, and Commit compares it by
    // hand.
    comments_->setProperty(kShownProperty, comments);
    ShowContact(installer_, project.Installer());
    ShowContact(customer_, project.Customer());
    filling_ = false;
}

void TProjectPage::Commit(TProject& project) const {
    project.SetName(CommittedValue(*name_, project.Name()));
    // Comments are written only when changed, unlike the other fields, which are always set.
    if (comments_->toPlainText() != comments_->property(kShownProperty).toString())
        project.SetComments(comments_->toPlainText());
    // The records are edited in place; the page's edits already marked the project modified.
    CommitContact(installer_, project.Installer());
    CommitContact(customer_, project.Customer());
}

}  // namespace kalmor
