#pragma once
// The system's own lock on an open file, which says whether a Katrel program
// holds a controller, or is writing the journal: the system frees it when its
// program ends, however it ends, so a crash never leaves anything locked, and
// what the file says is only information. One source per system
// (lock_file_posix.cpp, lock_file_win.cpp).
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

class LockFile {
  public:
    enum class Opened { Yes, Missing, Refused };

    LockFile() = default;
    ~LockFile() { Close(); }
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Makes the file, for this user only; false when it exists already or
    // cannot be made (Problem says why).
    bool Create(const QString& path);
    // Why the last Create or Open could not make or open the file, in the
    // system's words; empty when Create found a file there already, or Open
    // none.
    const QString& Problem() const { return problem_; }
    // Opens the file that is there; Refused when it cannot be opened.
    Opened Open(const QString& path);
    // Takes the system's lock without waiting: false while another opening
    // of the file has it, another program's or another look of this one's.
    bool TryLock();
    // Whether the file open is still the one its path names: a file removed
    // in the meantime locks nobody out.
    bool AtPath() const;
    QByteArray Read() const;
    bool Write(const QByteArray& content);
    // Takes the file from its folder; only with the lock held, so that no
    // program removes the file another one has made there since.
    void Remove();
    // Frees the lock with the file.
    void Close();

  private:
    QString path_;
    QString problem_;
    intptr_t handle_ = -1; // the file descriptor, or the Windows handle
};

// Removes a lock file that cannot be opened at all, which no Katrel program
// can be holding; false when it could not.
bool RemoveUnopenable(const QString& path);

// The user's own folder for the controllers' locks, which no session variable
// moves: ~/.local/state/katrel (HOME, else the password database) on Linux,
// %LOCALAPPDATA%\Katrel on Windows. Decided once per run.
QString PrivateStateFolder();
// Makes the folder if it is missing, and keeps it for this user only (0700);
// the system's reason when it cannot be made or is no folder.
std::optional<QString> KeepPrivate(const QString& folder);
