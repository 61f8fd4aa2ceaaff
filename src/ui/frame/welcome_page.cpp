/*
 * Builds the start page: a large caption, an introduction, a list of recent projects with an Open
 * button, and two help groups whose buttons report their topic through OnHelp. SetRecent refills
 * the list and keeps each exact path beside its displayed caption. Both the button and a double
 * click go through OpenSelected, which hands that exact path to OnOpenRecent.
 */
#include "ui/frame/welcome_page.h"

#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/frame/help_window.h"
#include "ui/shared/plain_text.h"

namespace kalmor {

TWelcomePage::TWelcomePage(QWidget* parent) : QWidget(parent) {
    auto* caption = new QLabel(QStringLiteral("Welcome to KalmorDesk 8"), this);
    caption->setObjectName(QStringLiteral("lblWelcome"));
    QFont big = caption->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    caption->setFont(big);
    auto* intro = new QLabel(
        QStringLiteral("Open one of your recent projects, or start a new one from the File "
                       "menu. Connect to your installation to scan it for modules and to read "
                       "and write their settings."),
        this);
    intro->setWordWrap(true);

    auto* recentGroup = new QGroupBox(QStringLiteral("Recent projects"), this);
    recent_ = new QListWidget(recentGroup);
    recent_->setObjectName(QStringLiteral("lstRecent"));
    auto* open = new QPushButton(QStringLiteral("&Open"), recentGroup);
    open->setObjectName(QStringLiteral("btnOpenRecent"));
    connect(open, &QPushButton::clicked, this, [this] { OpenSelected(); });
    connect(recent_, &QListWidget::itemDoubleClicked, this, [this] { OpenSelected(); });
    auto* recentLayout = new QVBoxLayout(recentGroup);
    recentLayout->addWidget(recent_);
    recentLayout->addWidget(open, 0, Qt::AlignRight);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(caption);
    layout->addWidget(intro);
    // Stretch factor 1: the recent list takes the height the other groups leave.
    layout->addWidget(recentGroup, 1);
    layout->addWidget(MakeHelpGroup(
        QStringLiteral("Creating a new project"),
        QStringLiteral("How to start a project, scan your installation and read its modules."),
        QStringLiteral("btnHelpNewProject"), THelpWindow::kNewProjectTopic));
    layout->addWidget(MakeHelpGroup(
        QStringLiteral("Importing an old project (Versions 6 and 7)"),
        QStringLiteral("How to take the module names over from a project of an earlier "
                       "version."),
        QStringLiteral("btnHelpImport"), THelpWindow::kIndexTopic));
}

QWidget* TWelcomePage::MakeHelpGroup(const QString& title, const QString& text,
                                     const QString& button, int topic) {
    auto* group = new QGroupBox(title, this);
    auto* label = new QLabel(text, group);
    label->setWordWrap(true);
    auto* click = new QPushButton(QStringLiteral("Click here"), group);
    click->setObjectName(button);
    // The topic is captured by value, so each button reports the topic it was built with.
    connect(click, &QPushButton::clicked, this, [this, topic] {
        if (OnHelp) OnHelp(topic);
    });
    auto* layout = new QHBoxLayout(group);
    // The label takes the spare width and the button keeps its size.
    layout->addWidget(label, 1);
    layout->addWidget(click);
    return group;
}

void TWelcomePage::SetRecent(const QStringList& paths) {
    // Clearing first makes each call replace the list rather than add to it.
    recent_->clear();
    // Shown with hidden characters written out; opened by the exact path.
    for (const QString& path : paths) {
        auto* item = new QListWidgetItem(ShownText(path), recent_);
        item->setData(Qt::UserRole, path);
    }
    // The first entry is made current so Open works without a click; an empty list leaves no
    // current item.
    if (!paths.isEmpty()) recent_->setCurrentRow(0);
}

void TWelcomePage::OpenSelected() {
    const QListWidgetItem* item = recent_->currentItem();
    // Nothing happens without a current item or a handler; the path comes from the item's data,
    // not from its displayed text.
    if (item != nullptr && OnOpenRecent) OnOpenRecent(item->data(Qt::UserRole).toString());
}

}  // namespace kalmor
