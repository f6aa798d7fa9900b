#pragma once

#include "options.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

struct CardFile {
    std::string name; // as the controller knows it: Windows-1251, full length
    int status;
    std::uintmax_t size;
    std::filesystem::path path;
};

// The controller's memory card, kept as a folder of regular files. Names are UTF-8 on disk and
// Windows-1251 on the wire; the controller itself only tells names apart by their first 8 bytes.
class Card {
  public:
    explicit Card(const CardSetup& setup);

    // Sorted by file name; the label file and anything not a regular file are left out.
    std::vector<CardFile> files() const;
    std::uintmax_t usedBytes() const;

    // Removes every file whose 8-byte card name matches; returns how many went.
    int remove(std::string_view name);
    // Throws std::runtime_error when the name cannot be a file name or writing fails.
    void store(std::string_view name, std::string_view body);
    void storeLabel(std::string_view body);

    const std::filesystem::path& folder() const { return folder_; }

  private:
    std::filesystem::path folder_;
    std::filesystem::path labelFile_;
    int defaultStatus_;
    std::map<std::string, int> fileStatuses_;
};

// The 8 bytes a name takes in the listing: cut, or padded with spaces.
std::string eightByteName(std::string_view name);
