/*
 * Builds the logging page: a bold caption, the packet monitor stretched to take all spare height,
 * and a row of buttons under it. Pause, Clear and the filter box each make their monitor call
 * inside RunCommand. The Pause caption is updated from the monitor's ActiveChanged signal rather
 * than from the click, so it stays right when something else pauses the monitor. AddButton slots
 * extra buttons in right after Pause, in the order they are added.
 */
#include "ui/bus/logging_page.h"

#include <QCheckBox>
#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "ui/bus/packet_monitor.h"
#include "ui/frame/application.h"
#include "ui/frame/help_button.h"

namespace kalmor {

TLoggingPage::TLoggingPage(QWidget* parent)
    : QWidget(parent),
      monitor_(new TPacketMonitor(this)),
      title_(new QLabel(QStringLiteral("Packet monitor"), this)),
      buttons_(new QHBoxLayout),
      pause_(new QPushButton(QStringLiteral("&Pause"), this)),
      clear_(new QPushButton(QStringLiteral("&Clear"), this)),
      help_(AddHelpButton(*this, kHelpTopic)),
      filter_(new QCheckBox(QStringLiteral("Filter out polling packets"), this)) {
    setObjectName(QStringLiteral("tabDebug"));
    title_->setObjectName(QStringLiteral("lblMonitorTitle"));
    pause_->setObjectName(QStringLiteral("btnPause"));
    clear_->setObjectName(QStringLiteral("btnClear"));
    filter_->setObjectName(QStringLiteral("chkFilter"));

    // A title bar over the list, like a panel caption.
    QFont font = title_->font();
    // The caption is styled like a panel title: bold text on a framed background in the button
    // colour.
    font.setBold(true);
    title_->setFont(font);
    title_->setFrameShape(QFrame::StyledPanel);
    title_->setAutoFillBackground(true);
    title_->setBackgroundRole(QPalette::Button);
    title_->setMargin(4);

    buttons_->addWidget(pause_);
    buttons_->addWidget(clear_);
    buttons_->addWidget(help_);
    buttons_->addSpacing(12);
    buttons_->addWidget(filter_);
    buttons_->addStretch(1);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(title_);
    // The stretch factor of 1 gives the monitor all the height the caption and button row do not
    // need.
    layout->addWidget(monitor_, 1);
    layout->addLayout(buttons_);

    connect(pause_, &QPushButton::clicked, this,
            [this] { RunCommand([this] { monitor_->SetActive(!monitor_->Active()); }); });
    connect(clear_, &QPushButton::clicked, this,
            [this] { RunCommand([this] { monitor_->Clear(); }); });
    connect(filter_, &QCheckBox::toggled, this, [this](bool checked) {
        RunCommand([this, checked] { monitor_->SetFiltered(checked); });
    });
    // The caption follows the monitor, whoever pauses it.
    connect(monitor_, &TPacketMonitor::ActiveChanged, this, [this] { UpdatePauseCaption(); });
}

void TLoggingPage::AddButton(QWidget* button) {
    button->setParent(this);
    // Pause sits at index 0, so the first added button lands at 1 and the second at 2. Added
    // buttons keep their order and all stay ahead of Clear.
    buttons_->insertWidget(1 + added_, button);
    ++added_;
}

void TLoggingPage::UpdatePauseCaption() {
    pause_->setText(monitor_->Active() ? QStringLiteral("&Pause") : QStringLiteral("&Resume"));
}

}  // namespace kalmor
