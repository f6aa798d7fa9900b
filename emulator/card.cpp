#include "card.h"

#include "text_codec.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace {

// The program may upload under an empty name, which no file can have. '~' never occurs in the
// names the program sends, so the placeholder cannot clash with a real upload.
constexpr std::string_view kUnnamedFile = "~unnamed";

std::string diskName(std::string_view cardName) {
    return cardName.empty() ? std::string(kUnnamedFile) : cp1251ToUtf8(cardName);
}

std::string cardName(const std::string& diskName) {
    return diskName == kUnnamedFile ? std::string() : utf8ToCp1251(diskName);
}

void writeFile(const fs::path& path, std::string_view body) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(body.data(), static_cast<std::streamsize>(body.size()));
    out.close();
    if (!out)
        throw std::runtime_error("cannot write " + path.string());
}

} // namespace

std::string eightByteName(std::string_view name) {
    std::string eight(name.substr(0, 8));
    eight.resize(8, ' ');
    return eight;
}

Card::Card(const CardSetup& setup)
    : folder_(setup.folder),
      labelFile_(setup.labelFile.empty() ? setup.folder / "etik.eti" : setup.labelFile),
      defaultStatus_(setup.defaultStatus), fileStatuses_(setup.fileStatuses) {
    fs::create_directories(folder_);
    folder_ = fs::canonical(folder_);
    labelFile_ = fs::weakly_canonical(labelFile_);
}

std::vector<CardFile> Card::files() const {
    std::vector<CardFile> files;
    // A card folder that cannot be read (removed under the emulator, say) reads as empty.
    std::error_code folderError;
    for (fs::directory_iterator it(folder_, folderError), end; !folderError && it != end;
         it.increment(folderError)) {
        const auto& entry = *it;
        std::error_code entryError;
        if (!entry.is_regular_file(entryError) || entry.path() == labelFile_)
            continue;
        const auto size = entry.file_size(entryError);
        if (entryError)
            continue; // gone since the folder was read
        const auto name = entry.path().filename().string();
        const auto status = fileStatuses_.find(name);
        files.push_back({cardName(name),
                         status == fileStatuses_.end() ? defaultStatus_ : status->second, size,
                         entry.path()});
    }
    std::sort(files.begin(), files.end(),
              [](const CardFile& a, const CardFile& b) { return a.path < b.path; });
    return files;
}

std::uintmax_t Card::usedBytes() const {
    std::uintmax_t used = 0;
    for (const auto& file : files())
        used += file.size;
    return used;
}

int Card::remove(std::string_view name) {
    const auto wanted = eightByteName(name);
    int removed = 0;
    for (const auto& file : files()) {
        if (eightByteName(file.name) == wanted && fs::remove(file.path))
            ++removed;
    }
    return removed;
}

void Card::store(std::string_view name, std::string_view body) {
    const auto fileName = diskName(name);
    if (fileName == "." || fileName == ".." ||
        fileName.find_first_of(std::string_view("/\0", 2)) != std::string::npos)
        throw std::runtime_error("'" + fileName + "' cannot be a file name");
    writeFile(folder_ / fileName, body);
}

void Card::storeLabel(std::string_view body) {
    writeFile(labelFile_, body);
}
