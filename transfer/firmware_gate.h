#pragma once
// The one gate between a transfer and the controller's firmware: what the
// firmware cannot take is never sent, whichever front end asks.
#include "link/firmware.h"

#include <cstdint>
#include <exception>

enum class FirmwareFeature : uint8_t {
    UploadsAndDeletions, // cut lists to the card, card files off it
    Label,               // the label file
};

// The controller's firmware does not take what was asked of it.
class FirmwareRefusal : public std::exception {
  public:
    FirmwareRefusal(Firmware firmware, FirmwareFeature feature)
        : firmware_(firmware), feature_(feature) {}
    Firmware ControllerFirmware() const { return firmware_; }
    FirmwareFeature Feature() const { return feature_; }
    // The first firmware number that takes it.
    int32_t Lowest() const;
    const char* what() const noexcept override { return "the firmware does not take it"; }

  private:
    Firmware firmware_;
    FirmwareFeature feature_;
};

bool Takes(Firmware firmware, FirmwareFeature feature);
// Throws FirmwareRefusal when `firmware` does not take `feature`.
void RequireFirmware(Firmware firmware, FirmwareFeature feature);
