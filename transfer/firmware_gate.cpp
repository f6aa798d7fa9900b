#include "transfer/firmware_gate.h"

int32_t FirmwareRefusal::Lowest() const {
    return feature_ == FirmwareFeature::Label ? Firmware::LabelFrom : Firmware::UploadsFrom;
}

bool Takes(Firmware firmware, FirmwareFeature feature) {
    return feature == FirmwareFeature::Label ? firmware.TakesLabel() : firmware.TakesUploads();
}

void RequireFirmware(Firmware firmware, FirmwareFeature feature) {
    if (!Takes(firmware, feature))
        throw FirmwareRefusal(firmware, feature);
}
