#pragma once
// A file taken out of other programs' reach for its removal, so that the file
// removed is the very one looked at: a new version saved meanwhile (written
// aside and renamed over the name, as editors and office programs save) is
// never the one that goes.
//
// On Windows the file is held open with the right to delete it and shared for
// reading only: while it is held nobody writes it, renames over it or deletes
// it, and it is deleted through that handle. Elsewhere it is moved in one
// step to a hidden name of its own in the same folder: a save by its name
// lands on the free name, and what was moved is what is read and removed.
// One source per system (held_file_posix.cpp, held_file_win.cpp).
#include "common/regular_file.h"

#include <QString>

#include <memory>

class HeldFile {
  public:
    enum class Taking { Held, Gone, Refused };

    explicit HeldFile(const QString& path);
    // What is still held goes back, as PutBack.
    ~HeldFile();
    HeldFile(const HeldFile&) = delete;
    HeldFile& operator=(const HeldFile&) = delete;

    Taking State() const { return state_; }
    // Why the system refused to take it, or to remove it.
    const QString& Reason() const { return reason_; }

    // The held file, to be read from its start; errors name the file by its
    // path. Throws CommandError.
    std::unique_ptr<RegularFile> Open() const;
    // Takes it from the disk; false, with Reason(), when the system refuses.
    bool Remove();
    // Lets it go under its own name. Where another file has taken that name
    // meanwhile, it stays beside it under a name of its own, which this
    // returns; empty when it is back under its own.
    QString PutBack();

  private:
    QString path_;
    Taking state_ = Taking::Refused;
    QString reason_;
    bool held_ = false;
#ifdef _WIN32
    void* handle_ = nullptr;
#else
    QString aside_;
#endif
};
