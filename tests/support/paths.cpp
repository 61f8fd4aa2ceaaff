#include "support/paths.h"

// The two folders are known to this file alone: compiled into every test, their absolute paths
// would make each clone of the tree compile every test anew instead of taking it from the cache.
namespace kalmor::test {

QString Fixture(const QString& name) {
    return QStringLiteral(KALMOR_FIXTURES "/") + name;
}

QString Program(const QString& name) {
    return QStringLiteral(KALMOR_BIN_DIR "/") + name;
}

}  // namespace kalmor::test
