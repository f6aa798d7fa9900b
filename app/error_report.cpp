#include "app/error_report.h"

#include "app/dialogs.h"
#include "app/transfer_texts.h"
#include "app/window_texts.h"
#include "common/app_title.h"
#include "common/errors.h"
#include "link/link_fault.h"
#include "transfer/firmware_gate.h"

#include <QCoreApplication>

QString ApplicationTitle() {
    return ApplicationTitleFor(QCoreApplication::applicationFilePath());
}

void ReportError(const QString& text) {
    CurrentDialogs().ShowError(ApplicationTitle(), ErrorReportText(text));
}

QString CurrentErrorText() {
    try {
        throw;
    } catch (const CommandError& error) {
        if (error.Fault())
            return FileFaultText(*error.Fault());
        return VisibleText(error.text()); // one line, naming a file
    } catch (const LinkFailure& failure) {
        return LinkFaultText(failure.Fault());
    } catch (const FirmwareRefusal&) {
        return FirmwareTakesNoUploadsText();
    } catch (const TransferRefused& refused) {
        return TransferRefusedText(refused);
    } catch (const std::exception& error) {
        return QString::fromLocal8Bit(error.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}
