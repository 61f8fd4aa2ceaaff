#pragma once

// Helpers of the project tests: module classes whose settings are their image, and files.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QString>

#include "model/module_type.h"
#include "support/paths.h"
#include "support/test_module.h"

namespace kalmor::test {

// A module class whose settings are its whole image, as a family's are a part of it: decoding
// keeps the bytes, encoding writes them back into the erased image. A module at address
// failDecodeAt fails to decode; with failEncode set encoding fails after it wrote its part.
class TKeepingModule : public TTestModule {
public:
    TKeepingModule(TModuleType type, ModuleClass layout) : TTestModule(type, std::move(layout)) {
        deserialize = [this](TTestModule&, int) {
            if (Address() == failDecodeAt) throw std::runtime_error("boom");
            settings = Memory().Working();
        };
        serialize = [this](TTestModule&, int) {
            for (size_t i = 0; i < settings.size() && int(i) < Memory().Size(); ++i)
                Memory().SetBytes(int(i), settings[i]);
            if (failEncode) throw std::runtime_error("no room");
        };
    }
    // Sets both images from text and takes the working one as the settings.
    void SetImage(const QString& working, const QString& snapshot) {
        Memory().SetText(working);
        Memory().SetSnapshotText(snapshot);
        settings = Memory().Working();
    }

    std::vector<std::uint8_t> settings;
    int failDecodeAt = -1;
    bool failEncode = false;
};

// Makes TKeepingModule the class of a type while it lives.
class ScopedKeepingClass {
public:
    ScopedKeepingClass(TModuleType type, ModuleClass layout, int failDecodeAt = -1) : type_(type) {
        previous_ = SetModuleFactory(type, [=]() -> std::unique_ptr<TModule> {
            auto module = std::make_unique<TKeepingModule>(type, layout);
            module->failDecodeAt = failDecodeAt;
            return module;
        });
    }
    ~ScopedKeepingClass() { SetModuleFactory(type_, previous_); }
    ScopedKeepingClass(const ScopedKeepingClass&) = delete;
    ScopedKeepingClass& operator=(const ScopedKeepingClass&) = delete;

private:
    TModuleType type_;
    TModuleFactory previous_;
};

inline QByteArray ReadAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline void WriteAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (file.open(QIODevice::WriteOnly)) file.write(bytes);
}

inline QString Fixture(const char* name) {
    return test::Fixture(QLatin1String(name));
}

}  // namespace kalmor::test
