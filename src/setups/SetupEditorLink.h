#pragma once
// What the setup editor needs of the meter link and of the main window, as plain functions:
// createForms() points them at frmComm and frmMain (in Forms.cpp); tests give fakes.

#include <functional>
#include <string>

namespace vrx {

// An empty function means "not connected": a transfer then fails, a hand-back step is
// skipped.
struct SetupEditorLink {
    // frmComm.getSetup / storeSetup: wait for the meter (at most 5 s) with events flowing.
    std::function<bool(int n, std::string& line)> getSetup;
    std::function<bool(int index, const std::string& text)> storeSetup;
    // Closing, first half: the data, interrogation and configuration detectors on again.
    std::function<void()> enableMeasurementDetectors;
    std::function<void()> flushInBuffer;
    // Closing, second half, in this order.
    std::function<void()> showMainWindow;
    std::function<void()> setCommNoMeter;        // frmMain's commState := 1
    std::function<void()> startDisplayTimer;     // 500 ms
    std::function<void()> resetLink;             // clears the link and interrogates
    std::function<void()> startDataPollTimer;    // 500 ms
};

}  // namespace vrx
