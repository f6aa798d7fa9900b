#pragma once
// The controller's firmware number and what it lets the program do. Every
// decision that depends on the firmware asks this type by name.
#include <cstdint>

class Firmware {
  public:
    constexpr Firmware() = default;
    constexpr explicit Firmware(int32_t number) : number_(number) {}

    constexpr int32_t Number() const { return number_; }
    // Cut-list uploads and deletions of card files.
    constexpr bool TakesUploads() const { return number_ >= UploadsFrom; }
    // The label file.
    constexpr bool TakesLabel() const { return number_ >= LabelFrom; }
    // Acknowledges every command and line ("E") and answers the free-space
    // query.
    constexpr bool Acknowledges() const { return number_ >= AcknowledgesFrom; }

    // The first numbers that can, for texts that name them.
    static constexpr int32_t UploadsFrom = 72;
    static constexpr int32_t LabelFrom = 76;
    static constexpr int32_t AcknowledgesFrom = 80;

  private:
    int32_t number_ = 0;
};
