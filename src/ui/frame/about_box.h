#pragma once

#include <QDialog>

namespace kalmor {

// The program's identity: name, purpose, legal line, version and the project's web address.
// Made once at start-up and kept hidden; the link opens through the message seam.
class TAboutBox : public QDialog {
    Q_OBJECT
public:
    static const char* const kWebsite;

    explicit TAboutBox(QWidget* parent = nullptr);
};

}  // namespace kalmor
