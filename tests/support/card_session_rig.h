#pragma once
// A card session on the scripted link, ready, with a source folder of its
// own: the rig of the core tests of the operator's transfers. Its operator
// records the typed notices; SessionRig (support/session_rig.h) is the same
// rig with the window's words.
#include "common/errors.h"
#include "support/recording_operator.h"
#include "support/scripted_link.h"
#include "support/source_files.h"
#include "transfer/card_session.h"
#include "transfer/firmware_gate.h"

#include <QTemporaryDir>

#include <functional>

// What Run gives for a transfer that the link ended: the fault's kind. Each
// front end words it (the window's words: app/window_texts.h).
inline QString LinkFaultResult(LinkFaultKind kind) {
    return QStringLiteral("link fault %1").arg(int(kind));
}

// What Run gives for a transfer refused before anything went out, and for
// one the firmware takes not: the reason's kind.
struct TypedRefusals {
    static QString Refused(const TransferRefused& refused) {
        return QStringLiteral("refused %1").arg(int(refused.why));
    }
    static QString FirmwareRefused() { return QStringLiteral("firmware refused"); }
};

// A session whose link is ready, with the given card files listed. `Operator`
// records what the session tells, `Refusals` words what it refuses.
template <class Operator, class Refusals> class BasicSessionRig {
  public:
    explicit BasicSessionRig(int firmware, const QList<Bytes>& cardFiles = {}) : link(firmware) {
        for (const Bytes& name : cardFiles)
            link.entries.append({name, 0});
    }

    // The source folder as the window gives it to upload all: as it is when
    // each file's turn comes.
    std::function<QString()> CurrentFolder() {
        return [this] { return folder; };
    }

    QString Write(const QString& name, const QByteArray& content) {
        return WriteSourceFile(source, name, content);
    }
    bool Exists(const QString& name) const { return SourceFileExists(source, name); }
    // Runs a command as a front end does; the error text it ends with, if
    // any, its refusal as `Refusals` words it, or for a transfer the link
    // ended its LinkFaultResult.
    QString Run(const std::function<void()>& command) {
        try {
            command();
        } catch (const CommandError& error) {
            return error.text();
        } catch (const TransferRefused& refused) {
            return Refusals::Refused(refused);
        } catch (const FirmwareRefusal&) {
            return Refusals::FirmwareRefused();
        } catch (const LinkFailure& failure) {
            return LinkFaultResult(failure.Kind());
        }
        return QString();
    }

    QTemporaryDir source;
    QString folder = source.path(); // the window's source folder
    FakeLink link;
    Operator window;
    CardSession session{link, window};
};

using CardSessionRig = BasicSessionRig<RecordingOperator, TypedRefusals>;
