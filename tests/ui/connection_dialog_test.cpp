/*
 * Exercises TConnectionDialog end to end: the order in which Connect refuses bad entries, what
 * each close writes back to the settings, the starting state, how the radio buttons enable their
 * entries, how the port list follows USB notices, the help window, the hint and preset, and
 * upper-casing of typed ports. The fixture gives each dialog a settings file in a temporary
 * folder, a port reader that returns the test's `ports` vector at the moment it is called, and a
 * fake monitor whose queued notices are handed over only when the test calls PollTick. Message
 * boxes go through TScriptedMessages, so every box must be answered in advance or the test fails.
 */
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "bus/interface_ports.h"
#include "bus/usb_manager.h"
#include "project/application_settings.h"
#include "ui/bus/connection_dialog.h"
#include "ui/frame/help_window.h"
#include "ui/gui_support.h"

namespace kalmor {
namespace {

// Plugged-in devices as the test plays them.
class FakeMonitor : public TUsbMonitor {
public:
    // Returns -1 rather than a real descriptor; notices reach the dialog because Notice queues
    // them and calls PollTick itself.
    int Descriptor() const override { return -1; }
    // std::exchange hands over everything queued and leaves `pending` empty, so each notice is
    // delivered exactly once.
    std::vector<TUsbNotice> Collect() override { return std::exchange(pending, {}); }
    std::vector<TUsbNotice> pending;
};

// The ids of the bus interface, read back from the one constant "Vid_xxxx&Pid_xxxx".
std::pair<quint16, quint16> InterfaceIds() {
    const QString id = QString::fromLatin1(kInterfaceHardwareId);
    // For the "Vid_xxxx&Pid_xxxx" layout, "Vid_" takes four characters, so the vendor digits start
    // at index 4, and "&Pid_" takes five more, so the product digits start at 13; each four-digit
    // group is read as hex, and an unreadable group gives 0.
    return {quint16(id.mid(4, 4).toUInt(nullptr, 16)), quint16(id.mid(13, 4).toUInt(nullptr, 16))};
}

// A port carrying the interface's own vendor and product ids, so the dialog counts it as a bus
// interface; its path is "/dev/" plus the name.
TPortDescription InterfacePort(const QString& name) {
    const auto [vendor, product] = InterfaceIds();
    return {name, QStringLiteral("/dev/") + name, vendor, product};
}

// A dialog on settings of its own, with the serial ports and USB notices in the test's hands
// and every box scripted.
class ConnectionDialogTest : public ::testing::Test {
protected:
    // `dir` is declared before `settings`, so the temporary folder exists before the settings file
    // path is taken from it.
    ConnectionDialogTest() : settings(dir.filePath(QStringLiteral("settings.ini"))) {
        // Ports that are no bus interface: a plain serial port and another maker's USB device.
        ports = {
            {QStringLiteral("ttyS0"), QStringLiteral("/dev/ttyS0"), std::nullopt, std::nullopt},
            {QStringLiteral("ttyUSB3"), QStringLiteral("/dev/ttyUSB3"), 0x0403, 0x6001}};
    }

    // Each call builds a fresh dialog and destroys the previous one; the raw monitor pointer is
    // kept before ownership moves into the dialog, and the lambda reads `ports` by value each time
    // it runs, so later edits to the vector show up at the next read.
    TConnectionDialog& Open() {
        auto fake = std::make_unique<FakeMonitor>();
        monitor = fake.get();
        dialog = std::make_unique<TConnectionDialog>(settings, std::move(fake),
                                                     [this] { return ports; });
        dialog->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return *dialog;
    }
    template <typename T>
    T* Find(const char* name) const {
        // Looks the widget up by object name; a missing one is a non-fatal failure that names it,
        // and null is returned.
        T* widget = dialog->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    void Click(const char* name) { QTest::mouseClick(Find<QAbstractButton>(name), Qt::LeftButton); }
    // Replaces an entry's text the way a person does: select everything, delete, type.
    void Type(QLineEdit* edit, const QString& text) {
        edit->setFocus();
        // Ctrl+A selects all the text so the Backspace that follows clears it before typing.
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    void Type(const char* name, const QString& text) { Type(Find<QLineEdit>(name), text); }
    // The port box is editable, so typing goes into its line edit.
    void TypePort(const QString& text) { Type(Find<QComboBox>("cbPort")->lineEdit(), text); }
    QString PortText() { return Find<QComboBox>("cbPort")->currentText(); }
    QStringList PortItems() {
        QStringList items;
        auto* box = Find<QComboBox>("cbPort");
        for (int i = 0; i < box->count(); ++i) items.append(box->itemText(i));
        return items;
    }
    // Queues the notice and then polls at once, so the dialog has handled it before the next line
    // of the test runs.
    void Notice(bool arrived, const QString& path) {
        monitor->pending.push_back({arrived, path});
        dialog->UsbManager().PollTick();
    }

    QTemporaryDir dir;
    TApplicationSettings settings;
    // Installed as the message service for the fixture's lifetime; members are destroyed in
    // reverse order, so the dialog goes before the service is removed and before the settings.
    test::TScriptedMessages messages;
    std::vector<TPortDescription> ports;
    // Not owned: the dialog owns the monitor once Open has moved it in.
    FakeMonitor* monitor = nullptr;
    std::unique_ptr<TConnectionDialog> dialog;
};

// The TCP port is checked first even when a cable is chosen, then the serial port for a cable or
// the host for a network; 0 and 99999 are both accepted, so the dialog does no range check on the
// number.
TEST_F(ConnectionDialogTest, ConnectChecksTheEntriesInTurnAndGivesTheChoice) {
    const struct {
        const char* what;
        bool tcp;
        const char* port;
        const char* host;
        const char* tcpPort;
        const char* refusal;  // the one error box, or none when the dialog closes
    } cases[] = {
        {"port checked for a cable too", false, "COM3", "relay", "abc", "Invalid TCP port"},
        {"port checked before the host", true, "COM3", "", "84x5", "Invalid TCP port"},
        {"empty port text", false, "COM3", "relay", "", "Invalid TCP port"},
        {"cable without port", false, "", "relay", "8445", "Please enter a serial port name"},
        {"host not needed for a cable", false, "", "", "8445", "Please enter a serial port name"},
        {"network without host", true, "", "", "8445", "Please enter a valid host address"},
        {"cable", false, "COM7", "", "8445", nullptr},
        {"network", true, "", "relay.example.net", "8445", nullptr},
        {"highest port", true, "", "10.1.2.3", "65535", nullptr},
        {"port 0 is left to the transport", true, "", "relay", "0", nullptr},
        {"so is 99999", true, "", "relay", "99999", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the record of calls is cleared; each refusing case queues exactly two answers and
        // uses both, so no answer is left over for the next case.
        messages.Clear();
        Open();
        // Entries first, while each is enabled; then the method.
        Click("chkCable");
        TypePort(QString::fromLatin1(c.port));
        Click("chkTcp");
        Type("txtTcpHost", QString::fromLatin1(c.host));
        Type("txtTcpPort", QString::fromLatin1(c.tcpPort));
        Click(c.tcp ? "chkTcp" : "chkCable");
        // The answer must be queued before the click, because the error box is raised during the
        // click itself.
        if (c.refusal != nullptr) messages.Answer(QMessageBox::Ok);

        Click("btnConnect");

        if (c.refusal != nullptr) {
            // An ASSERT failure here leaves the whole test, so the remaining cases are skipped.
            ASSERT_EQ(messages.Calls().size(), 1u) << messages.Texts().toStdString();
            const test::TRecordedMessage& box = messages.Calls().front();
            EXPECT_EQ(box.style, TMessageStyle::msError);
            EXPECT_EQ(box.text, QString::fromLatin1(c.refusal));
            EXPECT_EQ(box.buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
            EXPECT_TRUE(dialog->isVisible());
            // Accepting directly is refused the same way.
            messages.Answer(QMessageBox::Ok);
            // Calling accept directly runs the same checks, which is why a second box, and a
            // second answer, is expected.
            dialog->accept();
            EXPECT_TRUE(dialog->isVisible());
            EXPECT_EQ(messages.Calls().size(), 2u);
        } else {
            EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
            EXPECT_FALSE(dialog->isVisible());
            EXPECT_EQ(dialog->result(), QDialog::Accepted);
            EXPECT_EQ(dialog->TcpChosen(), c.tcp);
            EXPECT_EQ(dialog->PortName(), QString::fromLatin1(c.port));
            EXPECT_EQ(dialog->Host(), QString::fromLatin1(c.host));
            // For "99999", toInt gives 99999, so the dialog hands the typed number back unclipped.
            EXPECT_EQ(dialog->TcpPort(), QString::fromLatin1(c.tcpPort).toInt());
        }
    }
}

// The stored method is always set opposite to the one chosen, so a close that failed to store it
// would be caught; Cancel stores as Connect does, and only the chosen method's entries overwrite
// the old values.
TEST_F(ConnectionDialogTest, EveryCloseStoresTheMethodAndOnlyItsOwnEntry) {
    const struct {
        bool tcp;
        const char* button;
    } cases[] = {
        {true, "btnConnect"},
        {true, "btnCancel"},
        {false, "btnConnect"},
        {false, "btnCancel"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.tcp ? "network, " : "cable, ") + c.button);
        // Reset each round because the previous round's close wrote new values.
        settings.SetHost(QStringLiteral("old-host"));
        settings.SetTcpPort(8446);
        settings.SetPort(QStringLiteral("COM2"));
        settings.SetRemote(!c.tcp);
        Open();
        // The TCP port entry starts from the stored number.
        EXPECT_EQ(Find<QLineEdit>("txtTcpPort")->text(), QStringLiteral("8446"));
        Click("chkCable");
        TypePort(QStringLiteral("COM5"));
        Click("chkTcp");
        Type("txtTcpHost", QStringLiteral("new-host"));
        Type("txtTcpPort", QStringLiteral("9000"));
        Click(c.tcp ? "chkTcp" : "chkCable");

        Click(c.button);

        EXPECT_FALSE(dialog->isVisible());
        EXPECT_EQ(settings.Remote(), c.tcp);
        EXPECT_EQ(settings.Host(), c.tcp ? "new-host" : "old-host");
        EXPECT_EQ(settings.TcpPort(), c.tcp ? 9000 : 8446);
        EXPECT_EQ(settings.Port(), c.tcp ? "COM2" : "COM5");
    }
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

// With no TCP port stored, the entry shows 8445.
TEST_F(ConnectionDialogTest, StartsFromTheSettingsAndTheRadioButtonsEnableTheirEntries) {
    settings.SetHost(QStringLiteral("192.168.7.20"));
    settings.SetRemote(true);
    Open();

    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Establish a Kalmor connection"));
    EXPECT_TRUE(Find<QPushButton>("btnConnect")->isDefault());
    EXPECT_EQ(Find<QLineEdit>("txtTcpHost")->text(), QStringLiteral("192.168.7.20"));
    EXPECT_EQ(Find<QLineEdit>("txtTcpPort")->text(), QStringLiteral("8445"));
    // Nothing is cut off.
    for (QWidget* widget : dialog->findChildren<QWidget*>()) {
        if (qobject_cast<QLabel*>(widget) == nullptr &&
            qobject_cast<QAbstractButton*>(widget) == nullptr)
            continue;
        EXPECT_GE(widget->width(), widget->sizeHint().width())
            << widget->objectName().toStdString();
    }

    const auto expectEnabled = [this](bool tcp) {
        EXPECT_EQ(Find<QRadioButton>("chkTcp")->isChecked(), tcp);
        EXPECT_EQ(Find<QRadioButton>("chkCable")->isChecked(), !tcp);
        EXPECT_EQ(Find<QComboBox>("cbPort")->isEnabled(), !tcp);
        EXPECT_EQ(Find<QLineEdit>("txtTcpHost")->isEnabled(), tcp);
        EXPECT_EQ(Find<QLineEdit>("txtTcpPort")->isEnabled(), tcp);
    };
    expectEnabled(true);
    Click("chkCable");
    expectEnabled(false);
    Click("chkTcp");
    expectEnabled(true);
    // A refreshed port list leaves the states as the buttons say.
    ports.push_back(InterfacePort(QStringLiteral("ttyACM0")));
    Notice(true, UsbDevicePath(QStringLiteral("/dev/ttyACM0"), InterfaceIds().first,
                               InterfaceIds().second));
    expectEnabled(true);

    // The help button shows topic 120 in the dialog's own help window and leaves the dialog open.
    Click("btnHelp");
    EXPECT_EQ(test::ShownHelpTopic(*dialog), 120);
    EXPECT_TRUE(dialog->isVisible());
}

// The stored name COM4 shows while no interface is listed; the plain serial port and the other
// maker's device in `ports` are never listed.
TEST_F(ConnectionDialogTest, PortListFollowsTheInterfacesPluggedIn) {
    settings.SetPort(QStringLiteral("COM4"));
    Open();
    // None plugged in: the name used last.
    EXPECT_TRUE(PortItems().isEmpty());
    EXPECT_EQ(PortText(), QStringLiteral("COM4"));

    const auto [vendor, product] = InterfaceIds();
    ports.push_back(InterfacePort(QStringLiteral("ttyACM0")));
    Notice(true, UsbDevicePath(QStringLiteral("/dev/ttyACM0"), vendor, product));
    EXPECT_EQ(PortItems(), QStringList{QStringLiteral("ttyACM0")});
    // The first interface found becomes the current text, replacing COM4.
    EXPECT_EQ(PortText(), QStringLiteral("ttyACM0"));

    // Other devices coming and going leave the list alone, even when a port list read now
    // would differ.
    ports.push_back(InterfacePort(QStringLiteral("ttyACM1")));
    // Neither notice carries the interface's ids, so ttyACM1, already in `ports`, stays unlisted.
    Notice(true, UsbDevicePath(QStringLiteral("/dev/ttyUSB9"), 0x0403, 0x6001));
    Notice(false, QStringLiteral("/dev/sdb"));
    EXPECT_EQ(PortItems(), QStringList{QStringLiteral("ttyACM0")});

    // The interface's id is matched in any case of letters.
    Notice(true,
           QStringLiteral("/DEVICES/USB1#") + QString::fromLatin1(kInterfaceHardwareId).toUpper());
    // The upper-cased id still matches, so the list is read again and now holds both ports, while
    // the current choice stays on ttyACM0.
    EXPECT_EQ(PortItems(), (QStringList{QStringLiteral("ttyACM0"), QStringLiteral("ttyACM1")}));
    EXPECT_EQ(PortText(), QStringLiteral("ttyACM0"));

    // Removes the two interface ports, leaving only the two ports that are no bus interface.
    ports.erase(ports.end() - 2, ports.end());
    Notice(false, UsbDevicePath(QStringLiteral("/dev/ttyACM0"), vendor, product));
    EXPECT_TRUE(PortItems().isEmpty());
    // With no interface left, the text falls back to the stored name.
    EXPECT_EQ(PortText(), QStringLiteral("COM4"));
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

// Help from the dialog while it runs modally is a window of its own level: visible, and taking
// keys (its Esc closes it) rather than waiting behind the dialog.
TEST_F(ConnectionDialogTest, HelpOpenedWhileTheDialogRunsTakesKeys) {
    Open();
    // Hidden so that exec can show it again as a modal dialog.
    dialog->hide();
    bool helpVisible = false;
    bool helpClosedByEsc = false;
    // A zero-delay timer runs once exec has started its event loop; the reject at the end makes
    // exec return even when no help window is found.
    QTimer::singleShot(0, dialog.get(), [&] {
        QTest::keyClick(dialog->windowHandle(), Qt::Key_F1);
        auto* help = dialog->findChild<THelpWindow*>();
        if (help != nullptr && QTest::qWaitForWindowExposed(help)) {
            helpVisible = true;
            QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
            helpClosedByEsc = !help->isVisible();
            delete help;  // an offscreen window would stay the active one
        }
        dialog->reject();
    });
    dialog->exec();
    EXPECT_TRUE(helpVisible);
    EXPECT_TRUE(helpClosedByEsc);
    EXPECT_TRUE(messages.Calls().empty()) << messages.Texts().toStdString();
}

// The hint names a port as the system names them; a preset choice (the connection made last)
// replaces the stored one.
TEST_F(ConnectionDialogTest, TheHintFollowsThePlatformAndAPresetWins) {
    // The hint depends on whether the platform ignores case in port names; Preset then overrides
    // what came from the settings.
    settings.SetRemote(false);
    Open();
    EXPECT_EQ(Find<QLabel>("lblPortHint")->text(),
              PortNamesIgnoreCase() ? QStringLiteral("Example: COM1, ..")
                                    : QStringLiteral("Example: /dev/ttyUSB0, .."));
    dialog->Preset(true, QString(), QStringLiteral("127.0.0.1"), 40123);
    EXPECT_TRUE(Find<QRadioButton>("chkTcp")->isChecked());
    EXPECT_TRUE(Find<QLineEdit>("txtTcpHost")->isEnabled());
    EXPECT_EQ(Find<QLineEdit>("txtTcpHost")->text(), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(Find<QLineEdit>("txtTcpPort")->text(), QStringLiteral("40123"));
    // Presetting a cable with an empty host and port 0 enables the port box and sets its text to
    // the given path.
    dialog->Preset(false, QStringLiteral("/dev/ttyACM3"), QString(), 0);
    EXPECT_TRUE(Find<QComboBox>("cbPort")->isEnabled());
    EXPECT_EQ(PortText(), QStringLiteral("/dev/ttyACM3"));
}

TEST_F(ConnectionDialogTest, TypedPortNamesTurnToUpperCaseWhereNamesIgnoreCase) {
    Open();
    // Where case matters, a typed path is first shown to keep its letters; upper-casing is then
    // switched on and the box cleared, so the rest runs the same on every platform.
    if (!PortNamesIgnoreCase()) {
        // A device path keeps its letters as typed.
        TypePort(QStringLiteral("/dev/ttyUSB0"));
        EXPECT_EQ(PortText(), QStringLiteral("/dev/ttyUSB0"));
        dialog->SetUpperCaseTypedPorts(true);
        Find<QComboBox>("cbPort")->setEditText(QString());
    }
    TypePort(QStringLiteral("com3"));
    EXPECT_EQ(PortText(), QStringLiteral("COM3"));
    // Typing in the middle keeps the cursor where the person types.
    QLineEdit* edit = Find<QComboBox>("cbPort")->lineEdit();
    // Home moves the cursor to the start; after "xy" it must sit after those two letters, even
    // though the text was rewritten in upper case.
    QTest::keyClick(edit, Qt::Key_Home);
    QTest::keyClicks(edit, QStringLiteral("xy"));
    EXPECT_EQ(PortText(), QStringLiteral("XYCOM3"));
    EXPECT_EQ(edit->cursorPosition(), 2);
}

}  // namespace
}  // namespace kalmor
