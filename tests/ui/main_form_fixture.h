#pragma once

#include <gtest/gtest.h>

#include <memory>

#include <QAbstractButton>
#include <QFile>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include "model/module.h"
#include "model/module_type.h"
#include "project/application_settings.h"
#include "project/history.h"
#include "project/project.h"
#include "ui/gui_support.h"
#include "ui/main/about_box.h"
#include "ui/main/commands.h"
#include "ui/main/main_form.h"

namespace kalmor::test {

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline QString FixturePath(const char* name) {
    return QStringLiteral(KALMOR_FIXTURES "/") + QString::fromLatin1(name);
}

// A main window with settings of its own in a temporary folder and every box scripted. A box
// nobody expected fails the test.
class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() : settings(dir.filePath(QStringLiteral("settings.ini"))) {
        settings.LocateDocuments = [this] { return dir.path(); };
        // Writing every change to the modules would take over the window's tests; the tests of
        // auto-write tick the box themselves.
        settings.SetAutoWrite(false);
        form = std::make_unique<TMainForm>(settings);
    }
    ~MainFormTest() override {
        // Whatever is still open goes without a question.
        form->Project().SetModified(false);
        form.reset();
    }

    QString Path(const QString& name) const { return dir.filePath(name); }
    // A copy of a shared fixture in the temporary folder.
    QString Copy(const char* fixture, const QString& as) {
        const QString path = Path(as);
        QFile::copy(FixturePath(fixture), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        return path;
    }
    void Trigger(const char* command) { form->Commands().Trigger(QString::fromLatin1(command)); }
    bool Enabled(const char* command) {
        form->Commands().UpdateNow();
        return form->Commands().Action(QString::fromLatin1(command))->isEnabled();
    }
    template <typename T>
    T* Find(const char* name) const {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString CurrentPage() const { return form->Workspace().currentWidget()->objectName(); }

    QTemporaryDir dir;
    TScriptedMessages messages;
    TApplicationSettings settings;
    std::unique_ptr<TMainForm> form;
};

}  // namespace kalmor::test
