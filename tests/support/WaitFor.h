#pragma once
// Bounded wait on a condition with the Qt event loop running, for tests of the Qt classes.

#include <QDeadlineTimer>
#include <QTest>

#include <functional>

namespace vrx::test {

inline bool waitFor(const std::function<bool()>& condition, int ms = 5000) {
    QDeadlineTimer deadline(ms);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        QTest::qWait(5);
    }
    return true;
}

}  // namespace vrx::test
