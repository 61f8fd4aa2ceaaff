/*
 * Builds the About dialog: the name in larger bold type, a description, the legal notice, a group
 * with the selectable version text, the website label and one OK button. The fixed size constraint
 * keeps the dialog at the size of its contents. The label does not open the link itself;
 * activation goes to OpenWebsite. That function opens the link through the message service and
 * shows an exception as an error message instead of letting it escape.
 */
#include "ui/frame/about_box.h"

#include <QDialogButtonBox>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "ui/frame/message_service.h"
#include "version.h"

namespace kalmor {

// Our own project page until the program has a home of its own.
const char* const TAboutBox::kWebsite = "https://www.example.org/kalmordesk";

namespace {

QLabel* NamedLabel(const QString& text, const char* name, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    return label;
}

void OpenWebsite(const QString& link) {
    // A failing browser must not take the program down with it.
    try {
        Messages().OpenLink(QUrl(link));
    } catch (const std::exception& error) {
        ShowError(QString::fromUtf8(error.what()));
    }
}

}  // namespace

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("AboutBox"));
    setWindowTitle(QString::asprintf("About %s", kProductName));

    QLabel* name = NamedLabel(QStringLiteral("KalmorDesk"), "lblProductName", this);
    QFont nameFont = name->font();
    // 1.6 times the current size: a 9-point font becomes 14.4 points.
    nameFont.setPointSizeF(nameFont.pointSizeF() * 1.6);
    nameFont.setBold(true);
    name->setFont(nameFont);
    QLabel* purpose =
        NamedLabel(QStringLiteral("Configuration software for Kalmor"), "lblDescription", this);
    QLabel* legal = NamedLabel(QString::fromUtf8(kLegalNotice), "lblCopyright", this);

    auto* information = new QGroupBox(QStringLiteral("Product information"), this);
    information->setObjectName(QStringLiteral("grpProductInformation"));
    auto* form = new QFormLayout(information);
    form->setLabelAlignment(Qt::AlignLeft);
    QLabel* version =
        NamedLabel(QString::asprintf("%s %s", kProductName, kVersion), "lblVersion", information);
    version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(NamedLabel(QStringLiteral("Version:"), "lblVersionCaption", information), version);

    const QString website = QString::fromLatin1(kWebsite);
    // The address is HTML-escaped before it enters the anchor markup, while the tooltip shows it
    // as plain text.
    QLabel* link = NamedLabel(QStringLiteral("<a href=\"%1\">%1</a>").arg(website.toHtmlEscaped()),
                              "lblWebsite", this);
    link->setTextFormat(Qt::RichText);
    link->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // With external opening off, the click only emits linkActivated, which routes it to
    // OpenWebsite.
    link->setOpenExternalLinks(false);
    link->setToolTip(website);
    connect(link, &QLabel::linkActivated, this, &OpenWebsite);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    // OK is the only button, and it closes the dialog as accepted.
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setSpacing(6);
    layout->addWidget(name);
    layout->addWidget(purpose);
    layout->addSpacing(8);
    layout->addWidget(legal);
    layout->addSpacing(8);
    layout->addWidget(information);
    layout->addWidget(link);
    layout->addSpacing(8);
    layout->addWidget(buttons);
}

}  // namespace kalmor
