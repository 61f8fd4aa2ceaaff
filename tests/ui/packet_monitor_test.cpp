/*
 * Checks what the packet monitor shows for traffic on a recording bus, and how the logging page's
 * buttons drive it. Most tests go through MonitorFixture, whose stopped clock gives every row the
 * same time text, so expected rows can be written out whole. Packets enter either through bus.Send
 * or through bus.Receive with FromWire, and that path decides the row's direction. A shown list
 * may hold packets back until PaintTick, while a hidden list takes each packet at once, so tests
 * that show the widget call PaintTick or read Waiting.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "support/packet_builders.h"
#include "support/test_module.h"
#include "ui/bus/logging_page.h"
#include "ui/bus/packet_monitor.h"
#include "ui/frame/help_window.h"
#include "ui/gui_support.h"

namespace kalmor::test {
namespace {

// The 45 milliseconds appear in every row's time text as the three-digit field "045".
const QDateTime kNow(QDate(2024, 3, 5), QTime(7, 8, 9, 45));

// A monitor on a recording bus, its clock stopped at kNow.
struct MonitorFixture {
    MonitorFixture() {
        // Set before any packet arrives, so every row built here carries the kNow text.
        monitor.Clock = [] { return kNow; };
        monitor.SetBus(&bus);
    }
    int Rows() const { return monitor.Model().rowCount(); }
    QString Address(int row) const { return monitor.Model().Row(row).address; }
    // A packet with one data byte, received from the wire.
    void ReceiveCommand(std::uint8_t address, std::uint8_t command) {
        // Goes in through Receive, so the row counts as received and gets the received image.
        bus.Receive(FromWire(MakePacket(address, {command})));
    }

    // Declared before the monitor, so it is destroyed after it, because members are destroyed in
    // reverse order.
    TRecordingBus bus;  // outlives the monitor here; the destruction tests reverse it
    TPacketMonitor monitor;
};

// One expected row: the packet, the bus path it takes, and the seven column texts it must produce.
struct RowCase {
    const char* what;
    TPacket packet;
    bool received;
    QStringList texts;  // the seven columns
};

TEST(PacketMonitorTest, RowsShowWhatTheBusSentAndReceived) {
    // Five cases, far below the 51-row cap, so row i must be case i.
    const std::vector<RowCase> cases = {
        {"interface status request",
         BuildPacket(TPriority::kpHigh, 0x00, false, {0x0E}),
         false,
         {"00", "05/03/2024 07:08:09:045", "kcInterfaceStatus", "0E ", "Off", "High",
          "0F F8 00 01 0E EA 04 "}},
        {"scan request",
         BuildPacket(TPriority::kpLow, 0x1A, true, {}),
         false,
         {"1A", "05/03/2024 07:08:09:045", "[Scan]", "", "On", "Low", "0F FB 1A 40 9C 04 "}},
        {"firmware data",
         BuildPacket(TPriority::kpFirmware, 0x21, false, {0x67, 0x12, 0x0F}),
         true,
         {"21", "05/03/2024 07:08:09:045", "kcMemBlockStatus", "67 DE 0F ", "Off", "Firmware",
          "0F F9 21 03 67 DE 0F 4C 04 "}},
        {"unnamed command",
         BuildPacket(TPriority::kpLow, 0x30, false, {0x6A}),
         true,
         {"30", "05/03/2024 07:08:09:045", "Unknown 6A", "6A ", "Off", "Low",
          "0F FB 30 01 6A 5B 04 "}},
        {"third-party priority",
         BuildPacket(TPriority::kp3rdParty, 0x31, false, {0xE7, 0x01}),
         true,
         {"31", "05/03/2024 07:08:09:045", "kcRequestSettings", "E7 01 ", "Off", "3rd Party ",
          "0F FA 31 02 E7 01 DC 04 "}},
    };
    MonitorFixture f;
    for (const RowCase& c : cases) {
        // Received cases go through Receive after FromWire and the rest through Send; the same
        // flag later picks the expected image.
        if (c.received)
            f.bus.Receive(FromWire(c.packet));
        else
            f.bus.Send(c.packet);
    }
    // The fixture's monitor is never shown, and a hidden list takes each packet at once, so no
    // PaintTick is needed before counting.
    ASSERT_EQ(f.Rows(), static_cast<int>(cases.size()));
    const TPacketMonitorModel& model = f.monitor.Model();
    for (int row = 0; row < f.Rows(); ++row) {
        const RowCase& c = cases[static_cast<size_t>(row)];
        SCOPED_TRACE(c.what);
        QStringList shown;
        for (int column = 0; column < model.columnCount(); ++column)
            shown << model.data(model.index(row, column)).toString();
        EXPECT_EQ(shown, c.texts);
        const auto image = model.data(model.index(row, 0), Qt::DecorationRole).value<QIcon>();
        // Comparing cache keys checks that column 0 shows the very icon the model gives for that
        // direction.
        EXPECT_EQ(image.cacheKey(), model.Image(c.received).cacheKey());
    }
    // Without distinct icons the check above could not tell a sent row from a received one.
    EXPECT_NE(model.Image(true).cacheKey(), model.Image(false).cacheKey());
}

TEST(PacketMonitorTest, ColumnsHaveTheirCaptionsWidthsAndAlignment) {
    TPacketMonitor monitor;
    struct Column {
        const char* caption;
        int width;
        Qt::Alignment horizontal;
    };
    const Column columns[] = {{"Addr.", 45, Qt::AlignLeft},    {"Time", 140, Qt::AlignLeft},
                              {"Command", 130, Qt::AlignLeft}, {"Data", 150, Qt::AlignLeft},
                              {"Rtr", 30, Qt::AlignHCenter},   {"Priority", 50, Qt::AlignHCenter},
                              {"Raw", 200, Qt::AlignLeft}};
    const auto& model = monitor.Model();
    ASSERT_EQ(model.columnCount(), 7);
    // A row is needed so that data() has an index to answer TextAlignmentRole for.
    monitor.AddPacket(BuildPacket(TPriority::kp3rdParty, 1, false, {0xE6}), true);
    for (int column = 0; column < 7; ++column) {
        SCOPED_TRACE(column);
        EXPECT_EQ(model.headerData(column, Qt::Horizontal).toString(),
                  QString::fromLatin1(columns[column].caption));
        // At least the nominal width, more where the font needs it to show a whole row text.
        EXPECT_EQ(TPacketMonitorModel::ColumnWidth(column), columns[column].width);
        EXPECT_GE(monitor.columnWidth(column), columns[column].width);
        const auto alignment =
            model.data(model.index(0, column), Qt::TextAlignmentRole).value<Qt::Alignment>();
        // Only the horizontal bits are compared; the vertical alignment is left free.
        EXPECT_EQ(alignment & Qt::AlignHorizontal_Mask, columns[column].horizontal);
    }
    const QFontMetrics metrics = monitor.fontMetrics();
    // Columns 1, 2 and 5 are Time, Command and Priority; each must be strictly wider than its text
    // in the first row.
    for (int column : {1, 2, 5})
        EXPECT_GT(monitor.columnWidth(column),
                  metrics.horizontalAdvance(model.data(model.index(0, column)).toString()))
            << column;
    // The longest Data and Raw texts (eight data bytes of wide digits) fit their cells whole,
    // inside the margins the style keeps on either side of a cell's text.
    monitor.AddPacket(BuildPacket(TPriority::kp3rdParty, 0xDD, false,
                                  {0xDD, 0xDB, 0xD8, 0xBD, 0x8D, 0xDD, 0xDD, 0xDD}),
                      true);
    // One focus-frame margin plus one pixel on each side of the text, so twice that in all.
    const int margins =
        2 * (monitor.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &monitor) + 1);
    for (int row = 0; row < model.rowCount(); ++row) {
        // Checked on both rows: the one-byte packet added above and the eight-byte one.
        for (int column : {TPacketMonitorModel::colData, TPacketMonitorModel::colRaw}) {
            const QString text = model.index(row, column).data().toString();
            EXPECT_GE(monitor.columnWidth(column), metrics.horizontalAdvance(text) + margins)
                << column << ": " << text.toStdString();
        }
    }
    EXPECT_EQ(monitor.selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(monitor.sizeHint(), QSize(540, 250));
}

TEST(PacketMonitorTest, KeepsTheNewest51Rows) {
    MonitorFixture f;
    // 60 packets against a cap of 51, so the nine oldest (addresses 00 to 08) are pushed out.
    for (int address = 0; address < 60; ++address)
        f.ReceiveCommand(static_cast<std::uint8_t>(address), 0x01);
    ASSERT_EQ(f.Rows(), 51);
    EXPECT_EQ(f.Address(0), "09");  // 00..08 gone
    for (int row = 0; row < 51; ++row)
        EXPECT_EQ(f.Address(row), QString::fromStdString(Hex2(row + 9))) << row;

    // Clear empties the list, and the next packet starts again at row 0.
    f.monitor.Clear();
    EXPECT_EQ(f.Rows(), 0);
    f.ReceiveCommand(0x42, 0x01);
    ASSERT_EQ(f.Rows(), 1);
    EXPECT_EQ(f.Address(0), "42");
}

// On a full list: what the filter hides must not push out an old row either.
TEST(PacketMonitorTest, FilterHidesPollingOnly) {
    struct Case {
        const char* what;
        TPacket packet;
        bool shown;
    };
    const std::vector<Case> cases = {
        {"temperature request", MakePacket(0x50, {0xE5}), false},
        {"temperature report", MakePacket(0x51, {0xE6, 0x00, 0x2A}), false},
        {"settings request", MakePacket(0x52, {0xE7, 0x00}), true},
        {"scan request, no data", MakePacket(0x53, {}, TPriority::kpLow, true), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MonitorFixture f;
        // The list is filled exactly to the cap, so each shown packet pushes out the oldest row.
        for (int address = 0; address < 51; ++address)
            f.ReceiveCommand(static_cast<std::uint8_t>(address), 0x01);
        f.monitor.SetFiltered(true);
        f.bus.Receive(FromWire(c.packet));
        // The packet goes in twice, once received and once sent. If shown, two rows join, 00 and
        // 01 drop, and row 0 becomes "02"; if hidden, nothing moves and row 50 keeps address 50,
        // "32".
        f.bus.Send(c.packet);
        ASSERT_EQ(f.Rows(), 51);
        EXPECT_EQ(f.Address(0), c.shown ? "02" : "00");
        EXPECT_EQ(f.Address(50), c.shown ? Hex(c.packet.Address(), 2) : "32");
        // Unfiltered, the same packet shows.
        f.monitor.SetFiltered(false);
        // A single Send with the filter off adds one row at the end of the full list.
        f.bus.Send(c.packet);
        EXPECT_EQ(f.Address(50), Hex(c.packet.Address(), 2));
    }
}

TEST(PacketMonitorTest, PauseDropsPacketsAndResumeShowsNewOnes) {
    MonitorFixture f;
    f.ReceiveCommand(0x01, 0x01);
    // While inactive, packets in both directions are dropped, not held.
    f.monitor.SetActive(false);
    f.ReceiveCommand(0x02, 0x01);
    f.bus.Send(MakePacket(0x03, {0x01}));
    EXPECT_EQ(f.Rows(), 1);
    f.monitor.SetActive(true);
    EXPECT_EQ(f.Rows(), 1);  // nothing of the paused time comes back
    f.ReceiveCommand(0x04, 0x01);
    ASSERT_EQ(f.Rows(), 2);
    EXPECT_EQ(f.Address(0), "01");
    EXPECT_EQ(f.Address(1), "04");
}

TEST(PacketMonitorTest, TimeTakesTheLocaleSeparators) {
    struct Case {
        QLocale locale;
        const char* time;
    };
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedKingdom), "05/03/2024 07:08:09:045"},
        {QLocale(QLocale::German, QLocale::Germany), "05.03.2024 07:08:09:045"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale.name().toStdString());
        MonitorFixture f;
        // Only the date separator follows the locale; the time part keeps a colon before the
        // milliseconds in both cases.
        f.monitor.SetLocale(c.locale);
        f.ReceiveCommand(0x01, 0x01);
        EXPECT_EQ(f.monitor.Model().Row(0).time, QString::fromLatin1(c.time));
    }
    // Unless told otherwise the monitor follows the user's locale (this program's: German).
    const QLocale saved;
    // The German default is in force only while the monitor is built and is restored before any
    // packet arrives, so the German time text shows that the monitor takes its locale when it is
    // constructed.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TRecordingBus bus;
    TPacketMonitor monitor;
    QLocale::setDefault(saved);
    monitor.Clock = [] { return kNow; };
    monitor.SetBus(&bus);
    bus.Receive(FromWire(MakePacket(0x01, {0x01})));
    EXPECT_EQ(monitor.Model().Row(0).time, "05.03.2024 07:08:09:045");
}

TEST(PacketMonitorTest, BusAndMonitorMayGoInEitherOrder) {
    {  // the bus first: the monitor forgets it and later dies without touching it
        auto bus = std::make_unique<TRecordingBus>();
        TPacketMonitor monitor;
        monitor.SetBus(bus.get());
        // Destroying the bus must clear the monitor's pointer to it.
        bus.reset();
        EXPECT_EQ(monitor.Bus(), nullptr);
    }
    {  // the monitor first: the bus reaches no link of it afterwards, nor at its own end
        auto bus = std::make_unique<TRecordingBus>();
        auto monitor = std::make_unique<TPacketMonitor>();
        monitor->SetBus(bus.get());
        bus->Receive(FromWire(MakePacket(0x01, {0x01})));
        ASSERT_EQ(monitor->Model().rowCount(), 1);
        // After this, the traffic and the bus's own destruction below run with no monitor left; a
        // link kept on the bus would point into freed memory.
        monitor.reset();
        bus->Receive(FromWire(MakePacket(0x02, {0x01})));
        bus->Send(MakePacket(0x03, {0x01}));
        bus.reset();
    }
    {  // another bus: the old one no longer reaches the monitor
        TRecordingBus first, second;
        TPacketMonitor monitor;
        monitor.SetBus(&first);
        // Moving to a second bus must detach the monitor from the first.
        monitor.SetBus(&second);
        first.Receive(FromWire(MakePacket(0x01, {0x01})));
        EXPECT_EQ(monitor.Model().rowCount(), 0);
        second.Receive(FromWire(MakePacket(0x02, {0x01})));
        EXPECT_EQ(monitor.Model().rowCount(), 1);
    }
}

// Also when the packets came while the list was hidden (another page in front): it scrolls as
// it is shown.
TEST(PacketMonitorTest, AutoScrollKeepsTheNewestRowInView) {
    // All four combinations; the hidden case receives every packet before the list is first shown.
    for (bool autoScroll : {true, false}) {
        for (bool hidden : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << "auto-scroll " << autoScroll << ", hidden " << hidden);
            MonitorFixture f;
            f.monitor.SetAutoScroll(autoScroll);
            // 150 pixels hold fewer than 40 rows, so the first and last rows cannot both be in
            // view.
            f.monitor.resize(540, 150);
            if (!hidden) f.monitor.show();
            for (int address = 0; address < 40; ++address) {
                f.ReceiveCommand(static_cast<std::uint8_t>(address), 0x01);
                // Lets any scroll or layout request posted by the new row run before the next
                // packet.
                QCoreApplication::processEvents();
            }
            // Moves anything still waiting into the list, so all 40 rows exist before the final
            // show.
            f.monitor.PaintTick();
            f.monitor.show();
            // The scroll done on showing takes effect only once the event loop runs.
            QCoreApplication::processEvents();
            const QRect viewport = f.monitor.viewport()->rect();
            const auto& model = f.monitor.Model();
            // With auto-scroll the last row (39) is in view and the first is not; without it the
            // view stays at the top.
            EXPECT_EQ(viewport.contains(f.monitor.visualRect(model.index(39, 0))), autoScroll);
            EXPECT_EQ(viewport.contains(f.monitor.visualRect(model.index(0, 0))), !autoScroll);
        }
    }
}

// Packets close behind a batch wait for the next tick while the list is shown; no more than the
// list can hold wait.
TEST(PacketMonitorTest, PacketsCloseBehindABatchJoinTheListOnTheTick) {
    MonitorFixture f;
    f.monitor.PaintIntervalMs = 3600 * 1000;  // no tick comes by itself during the test
    f.monitor.show();
    f.ReceiveCommand(0x01, 0x01);
    EXPECT_EQ(f.Rows(), 1);  // after a quiet spell at once
    f.ReceiveCommand(0x02, 0x01);
    f.ReceiveCommand(0x03, 0x01);
    // The second and third packets come close behind the first, so they wait for the tick.
    EXPECT_EQ(f.Rows(), 1);
    EXPECT_EQ(f.monitor.Waiting(), 2);
    // The tick appends the waiting packets in the order they arrived.
    f.monitor.PaintTick();
    EXPECT_EQ(f.Rows(), 3);
    EXPECT_EQ(f.Address(2), QStringLiteral("03"));

    // 80 packets, addresses 0x10 to 0x5F, far more than the list holds.
    for (int address = 0x10; address < 0x10 + 80; ++address)
        f.ReceiveCommand(static_cast<std::uint8_t>(address), 0x01);
    EXPECT_EQ(f.monitor.Waiting(), TPacketMonitorModel::kMaxRows);
    f.monitor.PaintTick();
    // The newest 51 end at 0x5F, so they start at 0x5F - 50 = 0x2D.
    EXPECT_EQ(f.Rows(), TPacketMonitorModel::kMaxRows);
    EXPECT_EQ(f.Address(0), QStringLiteral("2D"));  // the newest 51 of the 80
    EXPECT_EQ(f.Address(50), QStringLiteral("5F"));

    f.monitor.hide();  // a hidden list takes every packet at once
    f.ReceiveCommand(0x04, 0x01);
    EXPECT_EQ(f.Address(50), QStringLiteral("04"));
    EXPECT_EQ(f.monitor.Waiting(), 0);
}

TEST(PacketMonitorTest, ModelStaysConsistentUnderTraffic) {
    MonitorFixture f;
    f.monitor.show();
    // Fatal mode stops the test at the first inconsistency between the model's signals and its row
    // counts.
    QAbstractItemModelTester tester(&f.monitor.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    for (int i = 0; i < 200; ++i) {
        f.ReceiveCommand(static_cast<std::uint8_t>(i), static_cast<std::uint8_t>(0xE0 + i % 10));
        // Every third step also sends a packet, so both directions mix with the waiting batches.
        if (i % 3 == 0) f.bus.Send(MakePacket(0x10, {0x01}));
        // Clear comes mid-stream, while packets may still be waiting for the tick.
        if (i == 120) f.monitor.Clear();
        if (i % 20 == 0) QCoreApplication::processEvents();
    }
    f.monitor.PaintTick();
    // After the clear, 79 received and 26 sent packets arrive, more than enough to fill all 51
    // rows.
    EXPECT_EQ(f.Rows(), 51);
}

TEST(PacketMonitorTest, CtrlCCopiesTheSelectedRowsAsTabSeparatedLines) {
    MonitorFixture f;
    f.bus.Send(BuildPacket(TPriority::kpHigh, 0x00, false, {0x0E}));
    f.bus.Receive(FromWire(BuildPacket(TPriority::kpLow, 0x1A, true, {})));
    f.ReceiveCommand(0x22, 0x01);
    f.monitor.show();
    auto* selection = f.monitor.selectionModel();
    // Picked newest first; the copy still runs oldest first.
    selection->select(f.monitor.Model().index(2, 3),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The Rows flag selects whole rows, so picking column 3 of row 2 selects that entire row.
    selection->select(f.monitor.Model().index(0, 0),
                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // Cleared first, so text left from an earlier copy cannot match.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(&f.monitor, Qt::Key_C, Qt::ControlModifier);
    // One line per selected row, its seven columns joined by tabs and ending in a newline; the
    // unselected middle row is left out.
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              "00\t05/03/2024 07:08:09:045\tkcInterfaceStatus\t0E \tOff\tHigh\t"
              "0F F8 00 01 0E EA 04 \n"
              "22\t05/03/2024 07:08:09:045\tkcSwitchRelayOff\t01 \tOff\tLow\t"
              "0F FB 22 01 01 D2 04 \n");
}

TEST(LoggingPageTest, ButtonsDriveTheMonitor) {
    TLoggingPage page;
    EXPECT_EQ(page.objectName(), "tabDebug");
    page.show();
    auto* pause = page.findChild<QPushButton*>(QStringLiteral("btnPause"));
    auto* clear = page.findChild<QPushButton*>(QStringLiteral("btnClear"));
    auto* help = page.findChild<QPushButton*>(QStringLiteral("btnHelp"));
    auto* filter = page.findChild<QCheckBox*>(QStringLiteral("chkFilter"));
    // The page's controls are found by object name; the test stops here if any is missing.
    ASSERT_TRUE(pause && clear && help && filter);
    EXPECT_EQ(filter->text(), "Filter out polling packets");
    TPacketMonitor& monitor = page.Monitor();
    TRecordingBus bus;
    monitor.SetBus(&bus);

    EXPECT_EQ(pause->text(), "&Pause");
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_FALSE(monitor.Active());
    // The caption switches between "&Pause" and "&Resume" with the monitor's active state.
    EXPECT_EQ(pause->text(), "&Resume");
    bus.Send(MakePacket(0x01, {0x01}));
    EXPECT_EQ(monitor.Model().rowCount(), 0);
    QTest::mouseClick(pause, Qt::LeftButton);
    EXPECT_TRUE(monitor.Active());
    EXPECT_EQ(pause->text(), "&Pause");
    monitor.SetActive(false);  // paused from elsewhere: the caption follows
    EXPECT_EQ(pause->text(), "&Resume");
    monitor.SetActive(true);

    // The checkbox turns the monitor's polling filter on, and a second click turns it off.
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_TRUE(monitor.Filtered());
    bus.Send(MakePacket(0x01, {0xE5}));
    EXPECT_EQ(monitor.Model().rowCount(), 0);
    QTest::mouseClick(filter, Qt::LeftButton);
    EXPECT_FALSE(monitor.Filtered());

    bus.Send(MakePacket(0x01, {0x01}));
    bus.Send(MakePacket(0x02, {0x01}));
    bus.Send(MakePacket(0x03, {0x01}));  // close behind: waits for the tick
    // The page is shown, so some packets may be waiting for the tick; only the total is fixed.
    ASSERT_EQ(monitor.Model().rowCount() + monitor.Waiting(), 3);
    QTest::mouseClick(clear, Qt::LeftButton);
    EXPECT_EQ(monitor.Model().rowCount(), 0);
    monitor.PaintTick();  // what waited was cleared too
    EXPECT_EQ(monitor.Model().rowCount(), 0);

    QTest::mouseClick(help, Qt::LeftButton);
    // The help button must open a topic that the help window actually has.
    EXPECT_EQ(test::ShownHelpTopic(page), 560);
    EXPECT_TRUE(THelpWindow::TopicExists(560));
}

// AddButton inserts after Pause and before Clear, keeps call order and makes the page the button's
// parent.
TEST(LoggingPageTest, AddedButtonsFollowPauseInOrder) {
    TLoggingPage page;
    auto* compose = new QPushButton(QStringLiteral("&Compose"));
    auto* other = new QPushButton(QStringLiteral("Other"));
    page.AddButton(compose);
    page.AddButton(other);
    QHBoxLayout* row = page.ButtonRow();
    EXPECT_EQ(row->itemAt(0)->widget()->objectName(), "btnPause");
    EXPECT_EQ(row->itemAt(1)->widget(), compose);
    EXPECT_EQ(row->itemAt(2)->widget(), other);
    EXPECT_EQ(row->itemAt(3)->widget()->objectName(), "btnClear");
    EXPECT_EQ(compose->parent(), &page);
}

}  // namespace
}  // namespace kalmor::test
