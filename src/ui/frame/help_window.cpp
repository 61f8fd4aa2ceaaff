/*
 * Shows help pages stored as HTML resources named by topic number, and keeps the current topic
 * number in step as the user follows links between pages.
 */
#include "ui/frame/help_window.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTextBrowser>
#include <QUrl>
#include <QVBoxLayout>

namespace kalmor {
namespace {

QString TopicPath(int topic) {
    // Topic 80 maps to :/help/80.html; TopicUrl puts the qrc scheme in front of the same path for
    // the browser.
    return QStringLiteral(":/help/%1.html").arg(topic);
}

QUrl TopicUrl(int topic) {
    return QUrl(QStringLiteral("qrc") + TopicPath(topic));
}

// The topic number of a page of ours ("qrc:/help/80.html"), or -1 for anything else.
int TopicOf(const QUrl& url) {
    if (url.scheme() != QLatin1String("qrc")) return -1;
    const QFileInfo file(url.path());
    // A page outside /help or without the html suffix is not a topic; neither is a non-numeric
    // name, which fails the toInt check below.
    if (file.path() != QLatin1String("/help") || file.suffix() != QLatin1String("html")) return -1;
    bool ok = false;
    const int topic = file.completeBaseName().toInt(&ok);
    return ok ? topic : -1;
}

}  // namespace

THelpWindow::THelpWindow(QWidget* parent) : QDialog(parent), browser_(new QTextBrowser(this)) {
    setObjectName(QStringLiteral("HelpWindow"));
    setWindowTitle(QStringLiteral("KalmorDesk Help"));
    setModal(false);
    resize(560, 480);

    browser_->setObjectName(QStringLiteral("txtHelp"));
    browser_->setOpenExternalLinks(false);
    // Links between topics are followed in place; keep the topic number in step with them.
    connect(browser_, &QTextBrowser::sourceChanged, this, [this](const QUrl& url) {
        const int topic = TopicOf(url);
        // A link to a page that is not a topic leaves the current topic unchanged.
        if (topic >= 0) topic_ = topic;
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    buttons->button(QDialogButtonBox::Close)->setObjectName(QStringLiteral("btnClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(browser_);
    layout->addWidget(buttons);
}

bool THelpWindow::TopicExists(int topic) {
    // A negative topic is rejected without looking in the resources.
    return topic >= 0 && QFile::exists(TopicPath(topic));
}

void THelpWindow::ShowTopic(int topic) {
    // A missing topic falls back to the index topic, for example ShowTopic(-5).
    if (!TopicExists(topic)) topic = kIndexTopic;
    topic_ = topic;
    browser_->setSource(TopicUrl(topic));
    show();
    // raise and activateWindow bring a window that is already open to the front.
    raise();
    activateWindow();
}

}  // namespace kalmor
