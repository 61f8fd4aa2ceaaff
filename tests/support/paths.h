#pragma once

#include <QString>

namespace kalmor::test {

// The small shared files of tests/fixtures, by name.
QString Fixture(const QString& name);
// A program of the build (kalmorsim, kalmorctl, kalmordesk), by name.
QString Program(const QString& name);

}  // namespace kalmor::test
